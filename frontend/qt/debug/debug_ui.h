// The desktop's debugger: the Debug menu's windows (CPU, breakpoints, memory and a
// window per device, each a dock that floats beside the main window at first and
// docks into it when dragged there), its trace entries (the instruction trace
// with its options, and a trace of the accesses to the hard disk's, the DMA
// controller's or the MFP timers' registers), its layer switches and "VideoReg
// Save". When the machine stops at a breakpoint the CPU window comes up, and the
// sound stands still with the machine until it runs again.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "frontend/qt/debug/debug_session.h"
#include "frontend/qt/debug/layers_model.h"
#include "frontend/qt/main_menu.h"

class QAction;
class QDockWidget;
class QMenu;

namespace mivoda {

class BreakpointsWindow;
class CpuWindow;
class DeviceModel;
class LayersWindow;
class MainWindow;
class Machine;
class MemoryWindow;

class DebugUi final : public QObject {
    Q_OBJECT
public:
    // The windows, in the menu's order.
    enum class Window {
        kCpu,
        kBreakpoints,
        kMemory,
        kCrtc,
        kMfp,
        kDmac,
        kOpm,
        kAdpcm,
        kFdc,
        kPalette,
        kSprites,
        kLayers,
        kCount
    };
    // The traces the menu starts: the instruction trace and the devices' ones.
    enum class Trace { kNone, kInstructions, kHdd, kDma, kMfpTimers };

    // The window entries go to the top of `debug_menu`.
    DebugUi(MainWindow& window, MachineThread& thread, Machine& machine, QMenu* debug_menu);
    ~DebugUi() override;

    DebugSession& session() { return session_; }

    // Shows a window (made the first time).
    QDockWidget* open(Window w);
    // The window if it has been made.
    QDockWidget* window(Window w) const { return docks_[size_t(w)]; }
    QAction* action(Window w) const { return actions_[size_t(w)]; }
    CpuWindow* cpu() const;
    BreakpointsWindow* breakpoints() const;
    MemoryWindow* memory() const;

    // ---- The Debug menu's entries ----
    // Trace and the device traces, the layer switches and VideoReg Save.
    void run(MenuCommand c);
    // Whether an entry shows checked (a trace under way, a layer switched on).
    bool checked(MenuCommand c) const;

    // Starts a trace (one at a time: a trace under way is stopped first); false,
    // after its message, when the file cannot be made.
    bool start_trace(Trace kind, const debug::TraceOptions& options);
    // Stops the trace under way and says how much it wrote.
    void stop_trace();
    Trace trace() const { return trace_; }
    // The options of a device's trace (everything but the file).
    static debug::TraceOptions device_trace(Trace kind);

    // A layer's switch; the picture follows at once even while the machine stands.
    void set_layer(LayersModel::Layer layer, bool on);
    bool layer_on(LayersModel::Layer layer) const { return layers_[size_t(layer)]; }

    // The video registers into `path`, or into a file the user chooses; false
    // when nothing was written (a box says why, unless the user gave up).
    bool save_video_registers(std::optional<QString> path = std::nullopt);

private:
    void make_actions(QMenu* debug_menu);
    QDockWidget* make(Window w);
    void run_state_changed(bool stopped);
    void trace_ended();
    // The trace menu entry of a kind of trace.
    std::optional<QString> choose_file(const QString& title, const QString& name);
    void error(const QString& text);
    // The menu's check marks follow.
    void sync_menu();

    MainWindow& window_;
    Machine& machine_;
    DebugSession session_;
    std::array<QDockWidget*, size_t(Window::kCount)> docks_{};
    std::array<QAction*, size_t(Window::kCount)> actions_{};
    std::array<std::unique_ptr<DeviceModel>, size_t(Window::kCount)> models_{};
    std::array<bool, LayersModel::kLayers> layers_{true, true, true};
    Trace trace_ = Trace::kNone;
    QString trace_file_;   // the trace under way's, or the last one's
    QString dialog_file_;  // the file the trace dialog last started a trace to
    bool sound_held_ = false;
};

}  // namespace mivoda
