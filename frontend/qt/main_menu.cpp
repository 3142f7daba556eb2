/*
 * Builds the window's menu bar from constant tables and keeps its entries in step with the
 * machine. The constructor makes one action per command and places them in menus; a triggered
 * action goes to run(), which changes settings under a machine hold or calls the window, then
 * refreshes the status and calls sync(). sync() goes the other way, writing check marks and
 * enabled states from the window's status without starting a command. Recent images and state
 * slots are read afresh as their submenus open. The menus share one count of open menus, from
 * which menu_loop is emitted.
 */
#include "frontend/qt/main_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include "machine/machine_control.h"
#include "frontend/common/disk_choice.h"
#include "frontend/common/recent_images.h"
#include "frontend/common/state_commands.h"
#include "frontend/common/window_layout.h"
#include "frontend/qt/debug/debug_ui.h"
#include "frontend/qt/main_window.h"
#include "frontend/qt/shortcut_keys.h"
#include "frontend/qt/translations.h"

namespace mivoda {

namespace {

// One row per command. The object name is a fixed identifier that stays the same in every
// language, while the text is the untranslated source string; a tab in it separates the label from
// the key shown at the right.
struct Entry {
    MenuCommand command;
    const char* object;
    const char* text;
};

// Every command with its object name and text, in command order; the texts are
// translated as they are shown (tr_text).
constexpr Entry kEntries[] = {
    {MenuCommand::Reset, "action_reset", QT_TR_NOOP("&Reset")},
    {MenuCommand::NmiReset, "action_nmi_reset", QT_TR_NOOP("&NMI Reset")},
    {MenuCommand::Quit, "action_quit", QT_TR_NOOP("&Quit")},
    {MenuCommand::ChooseFdd0, "action_fdd0", QT_TR_NOOP("FDD&0")},
    {MenuCommand::ChooseFdd1, "action_fdd1", QT_TR_NOOP("FDD&1")},
    {MenuCommand::EjectFdd0, "action_eject_fdd0", QT_TR_NOOP("&Eject FDD0")},
    {MenuCommand::EjectFdd1, "action_eject_fdd1", QT_TR_NOOP("E&ject FDD1")},
    {MenuCommand::FullScreen, "action_full_screen", QT_TR_NOOP("&Full Screen")},
    {MenuCommand::FrameSkipAuto, "action_frame_skip_auto", QT_TR_NOOP("Auto Frame Skip")},
    {MenuCommand::FrameSkip1, "action_frame_skip_1", QT_TR_NOOP("&Full Frame")},
    {MenuCommand::FrameSkip2, "action_frame_skip_2", QT_TR_NOOP("1/&2 Frame")},
    {MenuCommand::FrameSkip3, "action_frame_skip_3", QT_TR_NOOP("1/&3 Frame")},
    {MenuCommand::FrameSkip4, "action_frame_skip_4", QT_TR_NOOP("1/&4 Frame")},
    {MenuCommand::FrameSkip5, "action_frame_skip_5", QT_TR_NOOP("1/&5 Frame")},
    {MenuCommand::FrameSkip6, "action_frame_skip_6", QT_TR_NOOP("1/&6 Frame")},
    {MenuCommand::FrameSkip8, "action_frame_skip_8", QT_TR_NOOP("1/&8 Frame")},
    {MenuCommand::StretchFixed, "action_stretch_fixed", QT_TR_NOOP("Fixed Stretch")},
    {MenuCommand::StretchAuto, "action_stretch_auto", QT_TR_NOOP("Auto Stretch")},
    {MenuCommand::StretchNone, "action_stretch_none", QT_TR_NOOP("No Stretch")},
    {MenuCommand::SaveScreenshot, "action_save_screenshot", QT_TR_NOOP("Save &Screenshot")},
    {MenuCommand::ScreenshotFolder, "action_screenshot_folder", QT_TR_NOOP("Screenshot F&older ...")},
    {MenuCommand::MouseMode, "action_mouse_mode", QT_TR_NOOP("Mouse Mode\tF12")},
    {MenuCommand::JoyKey, "action_joykey", QT_TR_NOOP("&JoyKey Mode")},
    {MenuCommand::JoyKeyReverse, "action_joykey_reverse", QT_TR_NOOP("Reverse JoyKey &Button")},
    {MenuCommand::JoyKeyJoy2, "action_joykey_joy2", QT_TR_NOOP("&Use JoyKey as Joy2")},
    {MenuCommand::Clock10, "action_clock_10mhz", QT_TR_NOOP("10MHz (Normal)")},
    {MenuCommand::Clock16, "action_clock_16mhz", QT_TR_NOOP("16MHz (XVI)")},
    {MenuCommand::Clock24, "action_clock_24mhz", QT_TR_NOOP("24MHz (RED ZONE)")},
    {MenuCommand::NoWait, "action_no_wait", QT_TR_NOOP("No-&Wait Mode")},
    {MenuCommand::Config, "action_config", QT_TR_NOOP("&Config")},
    {MenuCommand::About, "action_about", QT_TR_NOOP("&About ...")},
    {MenuCommand::Trace, "action_trace", QT_TR_NOOP("Trace")},
    {MenuCommand::HddTrace, "action_hdd_trace", QT_TR_NOOP("HDD Trace")},
    {MenuCommand::DmaTrace, "action_dma_trace", QT_TR_NOOP("DMA Trace")},
    {MenuCommand::MfpTimerTrace, "action_mfp_timer_trace", QT_TR_NOOP("MFP Timer Trace")},
    {MenuCommand::TextLayer, "action_text_layer", QT_TR_NOOP("Text On/Off")},
    {MenuCommand::GraphicLayer, "action_graphic_layer", QT_TR_NOOP("Grp On/Off")},
    {MenuCommand::SpriteLayer, "action_sprite_layer", QT_TR_NOOP("SP/BG On/Off")},
    {MenuCommand::VideoRegSave, "action_videoreg_save", QT_TR_NOOP("VideoReg Save")},
    {MenuCommand::SaveState1, "action_save_state_1", QT_TR_NOOP("Slot &1\tSuper+F5")},
    {MenuCommand::SaveState2, "action_save_state_2", QT_TR_NOOP("Slot &2\tSuper+F6")},
    {MenuCommand::SaveState3, "action_save_state_3", QT_TR_NOOP("Slot &3\tSuper+F7")},
    {MenuCommand::SaveState4, "action_save_state_4", QT_TR_NOOP("Slot &4\tSuper+F8")},
    {MenuCommand::SaveStateAs, "action_save_state_as", QT_TR_NOOP("Save State to &File ...")},
    {MenuCommand::LoadState1, "action_load_state_1", QT_TR_NOOP("Slot &1\tSuper+F1")},
    {MenuCommand::LoadState2, "action_load_state_2", QT_TR_NOOP("Slot &2\tSuper+F2")},
    {MenuCommand::LoadState3, "action_load_state_3", QT_TR_NOOP("Slot &3\tSuper+F3")},
    {MenuCommand::LoadState4, "action_load_state_4", QT_TR_NOOP("Slot &4\tSuper+F4")},
    {MenuCommand::LoadStateFrom, "action_load_state_from", QT_TR_NOOP("Load State from F&ile ...")},
    {MenuCommand::Pause, "action_pause", QT_TR_NOOP("&Pause")},
    {MenuCommand::Scale1, "action_scale_1", QT_TR_NOOP("&1x")},
    {MenuCommand::Scale2, "action_scale_2", QT_TR_NOOP("&2x")},
    {MenuCommand::Scale3, "action_scale_3", QT_TR_NOOP("&3x")},
    {MenuCommand::Scale4, "action_scale_4", QT_TR_NOOP("&4x")},
    {MenuCommand::ScaleFit, "action_scale_fit", QT_TR_NOOP("Fit to &Window")},
    {MenuCommand::AspectMonitor, "action_aspect_monitor", QT_TR_NOOP("&Monitor Aspect")},
    {MenuCommand::AspectSquare, "action_aspect_square", QT_TR_NOOP("S&quare Pixels")},
    {MenuCommand::GdbServer, "action_gdb_server", QT_TR_NOOP("&GDB Server ...")},
};
// Fails the build when a command is added to the enum without a row here. It compares the count
// alone, so the order still has to be kept by hand: object_name() picks a row by the command's
// number.
static_assert(std::size(kEntries) == size_t(MenuCommand::Count));

// Ties a command to the number it stands for. The settings tables serve three places: the
// constructor makes an exclusive group of each, run() stores the value, and sync() checks the
// entry whose value is the current one. The state tables use the value as a slot number instead.
struct Choice {
    MenuCommand command;
    int value;
};
// The frame-skip setting each entry stores: one frame drawn in n, or automatic.
constexpr Choice kFrameSkips[] = {
    // clang-format off
    {MenuCommand::FrameSkipAuto, kFrameRateAuto}, {MenuCommand::FrameSkip1, 1}, {MenuCommand::FrameSkip2, 2},
    {MenuCommand::FrameSkip3, 3},    {MenuCommand::FrameSkip4, 4}, {MenuCommand::FrameSkip5, 5},
    {MenuCommand::FrameSkip6, 6},    {MenuCommand::FrameSkip8, 8},
    // clang-format on
};
// The values are what goes into WinStretch, and they do not follow the menu's order: No Stretch is
// listed last but stores 0.
constexpr Choice kStretches[] = {
    {MenuCommand::StretchFixed, 1}, {MenuCommand::StretchAuto, 2}, {MenuCommand::StretchNone, 0}};
// Fit to Window shares the WinScale setting with the fixed factors, so kScaleFit has to differ
// from 1 to 4 for sync() to tell them apart.
constexpr Choice kScales[] = {{MenuCommand::Scale1, 1},
                              {MenuCommand::Scale2, 2},
                              {MenuCommand::Scale3, 3},
                              {MenuCommand::Scale4, 4},
                              {MenuCommand::ScaleFit, kScaleFit}};
constexpr Choice kAspects[] = {{MenuCommand::AspectMonitor, 1}, {MenuCommand::AspectSquare, 0}};
// Stored in XVIMode as an index, not as a frequency: choosing 24MHz stores 2.
constexpr Choice kClocks[] = {{MenuCommand::Clock10, 0}, {MenuCommand::Clock16, 1}, {MenuCommand::Clock24, 2}};
// The state commands by slot; 0 is a file of the user's choice.
constexpr Choice kSaveStates[] = {{MenuCommand::SaveState1, 1},
                                  {MenuCommand::SaveState2, 2},
                                  {MenuCommand::SaveState3, 3},
                                  {MenuCommand::SaveState4, 4},
                                  {MenuCommand::SaveStateAs, 0}};
// Row i must be for the same slot as row i of kSaveStates, because refresh_state_slots() walks
// both tables with one index and takes the slot number from the save table.
constexpr Choice kLoadStates[] = {{MenuCommand::LoadState1, 1},
                                  {MenuCommand::LoadState2, 2},
                                  {MenuCommand::LoadState3, 3},
                                  {MenuCommand::LoadState4, 4},
                                  {MenuCommand::LoadStateFrom, 0}};

// The Debug menu's entries the debugger (frontend/qt/debug) carries out; all but
// the last show a check mark (a trace under way, a layer switched on).
constexpr MenuCommand kDebugEntries[] = {
    MenuCommand::Trace,     MenuCommand::HddTrace,     MenuCommand::DmaTrace,    MenuCommand::MfpTimerTrace,
    MenuCommand::TextLayer, MenuCommand::GraphicLayer, MenuCommand::SpriteLayer, MenuCommand::VideoRegSave,
};

// How much of a recent image's folder its menu entry shows.
constexpr size_t kRecentFolderChars = 40;

// The menu commands that have a host shortcut (the window runs the others itself).
struct ShortcutCommand {
    HostShortcut shortcut;
    MenuCommand command;
};
// Read in both directions: command_for() looks up the command of a shortcut, and show_shortcuts()
// writes each row's keys to its action. A command should have one row only, since a second would
// replace the keys set by the first.
constexpr ShortcutCommand kShortcutCommands[] = {
    {HostShortcut::FullScreen, MenuCommand::FullScreen}, {HostShortcut::MouseMode, MenuCommand::MouseMode},
    {HostShortcut::LoadState1, MenuCommand::LoadState1}, {HostShortcut::LoadState2, MenuCommand::LoadState2},
    {HostShortcut::LoadState3, MenuCommand::LoadState3}, {HostShortcut::LoadState4, MenuCommand::LoadState4},
    {HostShortcut::SaveState1, MenuCommand::SaveState1}, {HostShortcut::SaveState2, MenuCommand::SaveState2},
    {HostShortcut::SaveState3, MenuCommand::SaveState3}, {HostShortcut::SaveState4, MenuCommand::SaveState4},
    {HostShortcut::Reset, MenuCommand::Reset},           {HostShortcut::NmiReset, MenuCommand::NmiReset},
    {HostShortcut::ChooseFdd0, MenuCommand::ChooseFdd0}, {HostShortcut::ChooseFdd1, MenuCommand::ChooseFdd1},
    {HostShortcut::EjectFdd0, MenuCommand::EjectFdd0},   {HostShortcut::EjectFdd1, MenuCommand::EjectFdd1},
    {HostShortcut::Config, MenuCommand::Config},         {HostShortcut::Quit, MenuCommand::Quit},
    {HostShortcut::Pause, MenuCommand::Pause},           {HostShortcut::Screenshot, MenuCommand::SaveScreenshot},
};

// Returns the row for a command, or null when the command does not belong to that table. run()
// relies on the null to go on to the next table. The pointer refers to a constant table, so it
// stays valid.
template <size_t N>
const Choice* find_choice(const Choice (&table)[N], MenuCommand c) {
    for (const Choice& ch : table)
        if (ch.command == c) return &ch;
    return nullptr;
}

}  // namespace

// Uses the command's number as the row index without a check, so MenuCommand::Count must not be
// passed in.
const char* MainMenu::object_name(MenuCommand c) { return kEntries[size_t(c)].object; }

// An empty result means that the shortcut has no menu command, and the caller has to handle it in
// another way.
std::optional<MenuCommand> MainMenu::command_for(HostShortcut s) {
    for (const ShortcutCommand& sc : kShortcutCommands)
        if (sc.shortcut == s) return sc.command;
    return std::nullopt;
}

// Can be called again whenever the keys change: each action's list is replaced as a whole, and a
// shortcut with no keys leaves its action with an empty list. Commands outside kShortcutCommands
// keep their text and shortcuts.
void MainMenu::show_shortcuts(const ShortcutKeys& keys) {
    // The window matches the keys itself (the screen takes every key before the
    // toolkit's shortcuts could); the entries only show them. A widget shortcut of
    // an action that lives in menus alone is not the toolkit's to fire.
    for (const ShortcutCommand& sc : kShortcutCommands) {
        QAction* a = action(sc.command);
        QList<QKeySequence> list;
        for (const QKeyCombination& k : keys.keys(sc.shortcut)) list.push_back(QKeySequence(k));
        // Set before the keys go in, so that they are never registered with the wider window
        // context an action has by default, in which the toolkit could fire them as well.
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setShortcuts(list);
        // A key written into the entry's text would hide the ones set.
        a->setText(a->text().section(QLatin1Char('\t'), 0, 0));
    }
}

// The window must already be able to give a machine hold here, as the recent lists are filled
// during construction. All actions are made first, because the groups and menus below look them up
// through action().
MainMenu::MainMenu(MainWindow& window, QMenuBar& bar) : QObject(&window), window_(window) {
    for (const Entry& e : kEntries) {
        // Translated once, at this point, so the user's language has to be installed before the
        // window is built. The window owns the action; the menus only show it.
        auto* a = new QAction(tr_text(e.text), &window);
        a->setObjectName(e.object);
        const MenuCommand c = e.command;
        // triggered comes from a user's choice and not from setChecked(), so the marks written by
        // sync() do not lead back into run().
        connect(a, &QAction::triggered, this, [this, c] { run(c); });
        actions_[size_t(c)] = a;
    }
    auto checkable = [this](std::initializer_list<MenuCommand> list) {
        for (MenuCommand c : list) action(c)->setCheckable(true);
    };
    // These are independent switches. Qt flips the mark of a checkable action on a click before
    // run() is reached, and the sync() at the end of run() puts it right if the state did not
    // change.
    checkable({MenuCommand::GdbServer, MenuCommand::Pause, MenuCommand::FullScreen, MenuCommand::MouseMode,
               MenuCommand::JoyKey, MenuCommand::JoyKeyReverse, MenuCommand::JoyKeyJoy2, MenuCommand::NoWait});
    // Makes the table's entries checkable and mutually exclusive, so that checking one clears the
    // mark of the one before it.
    auto group = [this](const auto& table) {
        auto* g = new QActionGroup(this);
        g->setExclusive(true);
        for (const Choice& ch : table) {
            action(ch.command)->setCheckable(true);
            g->addAction(action(ch.command));
        }
    };
    group(kFrameSkips);
    group(kStretches);
    group(kScales);
    group(kAspects);
    group(kClocks);
    // Saving the video registers is a single act with no state to show, so it alone gets no check
    // mark.
    for (MenuCommand c : kDebugEntries) action(c)->setCheckable(c != MenuCommand::VideoRegSave);

    auto add = [this](QMenu* m, std::initializer_list<MenuCommand> list) {
        for (MenuCommand c : list) m->addAction(action(c));
    };
    QMenu* system = add_menu(bar, tr("&System"));
    add(system, {MenuCommand::Reset, MenuCommand::NmiReset, MenuCommand::Pause});
    system->addSeparator();
    // Builds the Save State and Load State submenus alike. Either one refreshes the labels of both
    // as it opens, since the two show the same slots.
    auto add_states = [&](const QString& title, const char* object, const auto& table) {
        QMenu* states = system->addMenu(title);
        states->setObjectName(object);
        watch(states);
        connect(states, &QMenu::aboutToShow, this, [this] { refresh_state_slots(); });
        for (const Choice& ch : table) {
            // The row with value 0 is the file entry, which a separator sets apart from the
            // numbered slots; it has to stay last in the table for that.
            if (ch.value == 0) states->addSeparator();
            states->addAction(action(ch.command));
        }
    };
    add_states(tr("&Save State"), "menu_save_state", kSaveStates);
    add_states(tr("&Load State"), "menu_load_state", kLoadStates);
    system->addSeparator();
    add(system, {MenuCommand::Quit});

    QMenu* fdd = add_menu(bar, tr("F&DD"));
    add(fdd, {MenuCommand::ChooseFdd0, MenuCommand::ChooseFdd1});
    fdd->addSeparator();
    add(fdd, {MenuCommand::EjectFdd0, MenuCommand::EjectFdd1});
    fdd->addSeparator();
    for (int d = 0; d < 2; ++d) {
        QMenu* recent = fdd->addMenu(d == 0 ? tr("&Recent FDD0") : tr("Recen&t FDD1"));
        recent->setToolTipsVisible(true);  // each entry's full path
        recent->setObjectName(QString("menu_recent_fdd%1").arg(d));
        // Stored before rebuild_recent() runs, which does nothing for a drive whose menu is not
        // set yet.
        recent_[size_t(d)] = recent;
        watch(recent);
        // The list can change between two openings, so it is made again each time; the call below
        // gives the submenu its first contents.
        connect(recent, &QMenu::aboutToShow, this, [this, d] { rebuild_recent(d); });
        rebuild_recent(d);
    }

    QMenu* display = add_menu(bar, tr("D&isplay"));
    add(display, {MenuCommand::FullScreen});
    display->addSeparator();
    add(display, {MenuCommand::FrameSkipAuto, MenuCommand::FrameSkip1, MenuCommand::FrameSkip2, MenuCommand::FrameSkip3,
                  MenuCommand::FrameSkip4, MenuCommand::FrameSkip5, MenuCommand::FrameSkip6, MenuCommand::FrameSkip8});
    display->addSeparator();
    add(display, {MenuCommand::StretchFixed, MenuCommand::StretchAuto, MenuCommand::StretchNone});
    display->addSeparator();
    QMenu* scale = display->addMenu(tr("Sc&ale"));
    scale->setObjectName("menu_scale");
    watch(scale);
    add(scale,
        {MenuCommand::Scale1, MenuCommand::Scale2, MenuCommand::Scale3, MenuCommand::Scale4, MenuCommand::ScaleFit});
    // Scale and aspect share this submenu but are separate groups, so each keeps a check mark of
    // its own.
    scale->addSeparator();
    add(scale, {MenuCommand::AspectMonitor, MenuCommand::AspectSquare});
    display->addSeparator();
    add(display, {MenuCommand::SaveScreenshot, MenuCommand::ScreenshotFolder});

    QMenu* option = add_menu(bar, tr("&Option"));
    add(option, {MenuCommand::MouseMode});
    option->addSeparator();
    add(option, {MenuCommand::JoyKey, MenuCommand::JoyKeyReverse, MenuCommand::JoyKeyJoy2});
    option->addSeparator();
    add(option, {MenuCommand::Clock10, MenuCommand::Clock16, MenuCommand::Clock24});
    option->addSeparator();
    add(option, {MenuCommand::NoWait});
    option->addSeparator();
    add(option, {MenuCommand::Config});

    QMenu* debug = add_menu(bar, tr("De&bug"));
    debug_menu_ = debug;
    add(debug, {MenuCommand::Trace, MenuCommand::HddTrace, MenuCommand::DmaTrace, MenuCommand::MfpTimerTrace});
    debug->addSeparator();
    add(debug, {MenuCommand::TextLayer, MenuCommand::GraphicLayer, MenuCommand::SpriteLayer});
    debug->addSeparator();
    add(debug, {MenuCommand::VideoRegSave});
    debug->addSeparator();
    add(debug, {MenuCommand::GdbServer});

    QMenu* help = add_menu(bar, tr("&Help"));
    add(help, {MenuCommand::About});
}

// Top-level menus are made through here so that they are counted as open. A submenu does not pass
// this way and needs its own call to watch().
QMenu* MainMenu::add_menu(QMenuBar& bar, const QString& title) {
    QMenu* m = bar.addMenu(title);
    watch(m);
    return m;
}

// The sound and the machine stand still while any menu is open.
void MainMenu::watch(QMenu* menu) {
    // Counts open menus, so that moving through submenus gives one signal at each end. Opening
    // System makes the count 1 and emits true, Save State inside it makes 2, and closing both
    // brings it through 1 to 0, where false is emitted.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        if (open_menus_++ == 0) emit menu_loop(true);
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // The test for a positive count keeps a hide without a matching show from taking it below
        // zero, after which the next opening would no longer be seen as the first.
        if (open_menus_ > 0 && --open_menus_ == 0) emit menu_loop(false);
    });
}

void MainMenu::rebuild_recent(int drive) {
    QMenu* menu = recent_[size_t(drive & 1)];
    if (!menu) return;
    // The list is the machine's settings: read with the machine held (as it is
    // anyway while the menus are open).
    MainWindow::MachineHold hold(window_);
    // Without the hold the settings cannot be read, and the menu keeps the entries it had.
    if (!hold) return;
    // The entries belong to this menu, so clearing deletes them; no pointer to one may be kept
    // across a rebuild.
    menu->clear();
    MachineControl& m = window_.control();
    const std::vector<std::string> list = recent_images(m.settings(), drive);
    const bool enabled = m.drive(drive).menu_enabled;
    int n = 0;
    for (const std::string& path : list) {
        const QString full = QString::fromStdString(path);
        // The name, and right of it (where shortcuts go) the folder it is in.
        const QString folder = QString::fromStdString(recent_image_folder(path, kRecentFolderChars));
        // Numbers start at 1 and double as the mnemonic, as in "&1 name". The name and the folder
        // are filled in by one arg() call, so a file name that itself contains "%3" is not
        // replaced by the folder.
        QAction* a = menu->addAction(QString("&%1 %2\t%3").arg(++n).arg(QFileInfo(full).fileName(), folder));
        a->setObjectName(QString("action_recent_fdd%1_%2").arg(drive).arg(n));
        a->setToolTip(full);
        a->setStatusTip(full);
        a->setEnabled(enabled);
        // The path is captured by value because the list is gone by the time the entry is chosen.
        // These entries do not pass through run(), so they call sync() themselves.
        connect(a, &QAction::triggered, this, [this, drive, path] {
            window_.insert_image(drive, path);
            sync();
        });
    }
    // A disabled placeholder, so that an empty list still opens as a menu with something in it.
    if (list.empty()) menu->addAction(tr("(none)"))->setEnabled(false);
}

// Gives the Save and Load entries of each slot the same label, made of the slot number and the
// time it was saved, or "empty".
void MainMenu::refresh_state_slots() {
    // The slot files are the program directory's: looked at with the machine held
    // (as it is anyway while the menus are open).
    MainWindow::MachineHold hold(window_);
    if (!hold) return;
    static_assert(std::size(kSaveStates) == std::size(kLoadStates));
    for (size_t i = 0; i < std::size(kSaveStates); ++i) {
        const int slot = kSaveStates[i].value;
        if (slot == 0) continue;  // a file of the user's choice
        const std::optional<LocalTime> saved = state_slot_saved_at(window_.control(), slot);
        // Fields are padded with zeros to a fixed width, so that the slots line up: month 3 shows
        // as 03, and 9:07 as 09:07.
        const QString when = saved ? QString("%1-%2-%3 %4:%5")
                                         .arg(saved->year, 4, 10, QChar('0'))
                                         .arg(saved->month, 2, 10, QChar('0'))
                                         .arg(saved->day, 2, 10, QChar('0'))
                                         .arg(saved->hour, 2, 10, QChar('0'))
                                         .arg(saved->minute, 2, 10, QChar('0'))
                                   : tr("empty");
        const QString label = tr("Slot &%1 \u2014 %2").arg(slot).arg(when);
        for (MenuCommand c : {kSaveStates[i].command, kLoadStates[i].command}) {
            QAction* a = action(c);
            // The keys shown after the tab stay.
            const QString keys = a->text().section(QLatin1Char('\t'), 1);
            // With keys in the text, "Slot &1\tSuper+F5" gets the new label before the tab and
            // keeps Super+F5 after it. Once show_shortcuts() has removed the tab, the label stands
            // alone and the action's own shortcut is shown.
            a->setText(keys.isEmpty() ? label : label + QLatin1Char('\t') + keys);
        }
        // An empty slot can be saved to but not loaded. sync() does not touch this state, so it is
        // set here alone.
        action(kLoadStates[i].command)->setEnabled(saved.has_value());
    }
}

// Carries out one command. The choice tables are tried first, in turn, and the switch takes what
// belongs to none of them; the final refresh runs for every command except Quit.
void MainMenu::run(MenuCommand c) {
    // Returns at once, so that the status and the menus are not refreshed on a window that has
    // just been told to close.
    if (c == MenuCommand::Quit) {
        window_.close();
        return;
    }
    MachineControl& m = window_.control();
    // A change of the settings (or of what they lay out) is made with the machine
    // held, so that the check marks shown next are what the machine now runs with.
    auto with_machine = [this, &m](auto&& change) {
        // The hold lasts only for the change and is released when the lambda returns, before the
        // window is laid out again below. If it cannot be had the change is dropped, and sync()
        // then shows the old setting.
        MainWindow::MachineHold hold(window_);
        if (hold) change(m.settings());
    };
    if (const Choice* ch = find_choice(kFrameSkips, c)) {
        // The value is narrowed to a byte, so kFrameRateAuto and the other values in the table
        // must fit in one for sync() to find them again.
        with_machine([ch](Settings& s) { s.FrameRate = uint8_t(ch->value); });
    } else if (const Choice* ch = find_choice(kStretches, c)) {
        // The machine's display is laid out under the same hold, after the new value is stored;
        // the window follows once the hold is released.
        with_machine([ch, &m](Settings& s) {
            s.WinStretch = ch->value;
            m.relayout_display();
        });
        window_.relayout_window();
    } else if (const Choice* ch = find_choice(kScales, c)) {
        with_machine([ch](Settings& s) { s.WinScale = ch->value; });
        // A new scale resizes the window to the picture, whereas stretch and aspect only lay the
        // window out again.
        window_.size_to_picture();
    } else if (const Choice* ch = find_choice(kAspects, c)) {
        with_machine([ch](Settings& s) { s.WinAspect = ch->value; });
        window_.relayout_window();
    } else if (const Choice* ch = find_choice(kClocks, c)) {
        with_machine([ch](Settings& s) { s.XVIMode = uint8_t(ch->value); });
    } else if (const Choice* ch = find_choice(kSaveStates, c)) {
        window_.save_state(ch->value);
    } else if (const Choice* ch = find_choice(kLoadStates, c)) {
        window_.load_state(ch->value);
    } else {
        switch (c) {
        case MenuCommand::Reset: window_.reset_machine(); break;
        case MenuCommand::NmiReset: window_.send([](MachineControl& mc) { mc.nmi(); }); break;
        // Like the other toggles here, this reads the window's own state and not the action's
        // check mark, which the click has already flipped.
        case MenuCommand::Pause: window_.set_paused(!window_.paused()); break;
        case MenuCommand::ChooseFdd0: window_.choose_disk(0); break;
        case MenuCommand::ChooseFdd1: window_.choose_disk(1); break;
        case MenuCommand::EjectFdd0: window_.send([](MachineControl& mc) { eject_disk(mc, 0); }); break;
        case MenuCommand::EjectFdd1: window_.send([](MachineControl& mc) { eject_disk(mc, 1); }); break;
        case MenuCommand::FullScreen: window_.set_fullscreen(!window_.is_fullscreen()); break;
        case MenuCommand::SaveScreenshot: window_.save_screenshot(); break;
        case MenuCommand::ScreenshotFolder: window_.choose_screenshot_folder(); break;
        case MenuCommand::MouseMode: window_.set_mouse_mode(!window_.mouse_mode()); break;
        case MenuCommand::JoyKey: with_machine([](Settings& s) { s.JoyKey = !s.JoyKey; }); break;
        case MenuCommand::JoyKeyReverse: with_machine([](Settings& s) { s.JoyKeyReverse = !s.JoyKeyReverse; }); break;
        case MenuCommand::JoyKeyJoy2: with_machine([](Settings& s) { s.JoyKeyJoy2 = !s.JoyKeyJoy2; }); break;
        // No-Wait is switched on the machine control and is not stored in the settings, but it
        // still needs the hold.
        case MenuCommand::NoWait: with_machine([&m](Settings&) { m.set_no_wait(!m.no_wait()); }); break;
        case MenuCommand::Config: window_.open_settings(); break;
        case MenuCommand::About: window_.open_about(); break;
        case MenuCommand::GdbServer: window_.open_gdb_server(); break;
        case MenuCommand::Trace:
        case MenuCommand::HddTrace:
        case MenuCommand::DmaTrace:
        case MenuCommand::MfpTimerTrace:
        case MenuCommand::TextLayer:
        case MenuCommand::GraphicLayer:
        case MenuCommand::SpriteLayer:
        case MenuCommand::VideoRegSave: window_.debug_ui().run(c); break;
        // A new command that is in none of the choice tables needs a case above; otherwise
        // choosing it ends here and only refreshes the menus.
        default: break;
        }
    }
    // Has to come before sync(), which draws the marks from the window's status and would
    // otherwise show the state before the command.
    window_.refresh_status();
    sync();
}

// Safe to call at any time after construction, and as often as needed: it sets every mark and
// enabled state it handles from scratch, whatever they were before.
void MainMenu::sync() {
    // What the machine last handed over (or, while the window holds it, what it is).
    const MachineStatus& s = window_.status();
    auto check = [this](MenuCommand c, bool on) { action(c)->setChecked(on); };
    // A value found in no row leaves the whole group without a mark; a frame rate of 7, for
    // example, matches none of the entries.
    auto set_choice = [&](const auto& table, int value) {
        for (const Choice& ch : table) check(ch.command, ch.value == value);
    };
    set_choice(kFrameSkips, s.FrameRate);
    set_choice(kStretches, s.WinStretch);
    // The stored scale goes through valid_scale() first, so the comparison is made with its result
    // and not with the raw setting.
    set_choice(kScales, valid_scale(s.WinScale));
    // Any value other than 0 counts as the monitor's aspect: 5 becomes 1 and marks Monitor Aspect.
    set_choice(kAspects, s.WinAspect != 0 ? 1 : 0);
    set_choice(kClocks, s.XVIMode);
    check(MenuCommand::Pause, window_.paused());
    // The mark follows the link itself, so opening the GDB dialog and leaving it without a server
    // does not leave the entry checked.
    check(MenuCommand::GdbServer, window_.gdb_link() != nullptr);
    check(MenuCommand::FullScreen, window_.is_fullscreen());
    // In full screen the mouse is always the guest's: Mouse Mode shows checked and
    // cannot be switched.
    check(MenuCommand::MouseMode, window_.is_fullscreen() || window_.mouse_mode());
    action(MenuCommand::MouseMode)->setEnabled(!window_.is_fullscreen());
    check(MenuCommand::JoyKey, s.JoyKey);
    check(MenuCommand::JoyKeyReverse, s.JoyKeyReverse);
    check(MenuCommand::JoyKeyJoy2, s.JoyKeyJoy2);
    // The two JoyKey options have no use while JoyKey is off, so they are greyed out; their marks
    // still show the stored settings.
    action(MenuCommand::JoyKeyReverse)->setEnabled(s.JoyKey);
    action(MenuCommand::JoyKeyJoy2)->setEnabled(s.JoyKey);
    check(MenuCommand::NoWait, s.no_wait);
    for (MenuCommand c : kDebugEntries) check(c, window_.debug_ui().checked(c));
    for (int d = 0; d < 2; ++d) {
        // Choosing a disk and the recent list depend on the drive's menu being enabled, while
        // ejecting has a test of its own, so the two can differ for the same drive.
        const FloppyDriveView st = s.drives[size_t(d)].view();
        action(d == 0 ? MenuCommand::ChooseFdd0 : MenuCommand::ChooseFdd1)->setEnabled(st.menu_enabled);
        action(d == 0 ? MenuCommand::EjectFdd0 : MenuCommand::EjectFdd1)->setEnabled(st.can_eject());
        if (recent_[size_t(d)]) recent_[size_t(d)]->setEnabled(st.menu_enabled);
    }
}

}  // namespace mivoda
