// The main window's menu bar: every command with its text, check mark and enabled
// state, and what each one does to the machine and the settings. Key handling is
// not here: the window's key rules (F11, F12) live with the keyboard translation.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <optional>

#include "core/host_shortcuts.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;

namespace mivoda {

class MainWindow;
class ShortcutKeys;

enum class MenuCommand {
    Reset,
    NmiReset,
    Quit,
    ChooseFdd0,
    ChooseFdd1,
    EjectFdd0,
    EjectFdd1,
    FullScreen,
    FrameSkipAuto,
    FrameSkip1,
    FrameSkip2,
    FrameSkip3,
    FrameSkip4,
    FrameSkip5,
    FrameSkip6,
    FrameSkip8,
    StretchFixed,
    StretchAuto,
    StretchNone,
    SaveScreenshot,
    ScreenshotFolder,
    MouseMode,
    JoyKey,
    JoyKeyReverse,
    JoyKeyJoy2,
    Clock10,
    Clock16,
    Clock24,
    NoWait,
    Config,
    About,
    Trace,
    HddTrace,
    DmaTrace,
    MfpTimerTrace,
    TextLayer,
    GraphicLayer,
    SpriteLayer,
    VideoRegSave,
    SaveState1,
    SaveState2,
    SaveState3,
    SaveState4,
    SaveStateAs,
    LoadState1,
    LoadState2,
    LoadState3,
    LoadState4,
    LoadStateFrom,
    Pause,
    Scale1,
    Scale2,
    Scale3,
    Scale4,
    ScaleFit,
    AspectMonitor,
    AspectSquare,
    GdbServer,
    Count
};

class MainMenu final : public QObject {
    Q_OBJECT
public:
    MainMenu(MainWindow& window, QMenuBar& bar);

    QAction* action(MenuCommand c) const { return actions_[size_t(c)]; }
    // The object name a command's action carries ("action_reset", ...), for tests
    // and for anyone who looks the action up.
    static const char* object_name(MenuCommand c);
    // The menu command a host shortcut runs, if it is one.
    static std::optional<MenuCommand> command_for(HostShortcut s);
    // Each command's entry shows the keys of its host shortcut.
    void show_shortcuts(const ShortcutKeys& keys);
    // Runs a command as if chosen from the menu.
    void run(MenuCommand c);
    // Check marks and enabled states from the settings, the machine and the window.
    void sync();
    // Re-lists the recently used images of a drive.
    void rebuild_recent(int drive);
    // The state slots' entries show whether each slot holds a state and when it
    // was saved; an empty slot cannot be loaded.
    void refresh_state_slots();
    QMenu* recent_menu(int drive) const { return recent_[size_t(drive & 1)]; }
    // The Debug menu, which the debugger's windows add their entries to.
    QMenu* debug_menu() const { return debug_menu_; }

signals:
    // A menu of this bar opened (true) or the last one closed (false).
    void menu_loop(bool open);

private:
    QMenu* add_menu(QMenuBar& bar, const QString& title);
    void watch(QMenu* menu);

    MainWindow& window_;
    std::array<QAction*, size_t(MenuCommand::Count)> actions_{};
    std::array<QMenu*, 2> recent_{};
    QMenu* debug_menu_ = nullptr;
    int open_menus_ = 0;
};

}  // namespace mivoda
