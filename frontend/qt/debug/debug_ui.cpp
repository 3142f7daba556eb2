/*
 * Ties the debug menu, the dock windows and the debugger's traces to one DebugSession. The window
 * actions reach open(), which makes a window on first use and shows the same one afterwards; run()
 * carries out the layer, trace and register-saving entries, and checked() tells which of them are
 * on. Work on the machine goes through session_.call(), and the session's signals come back as
 * run_state_changed(), trace_ended() and a lifting of the main window's pause. trace_ and layers_
 * hold the UI's side of the switches, and sync_menu() follows their changes so that the menu
 * agrees.
 */
#include "frontend/qt/debug/debug_ui.h"

#include <QAction>
#include <QDockWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>

#include "frontend/qt/debug/adpcm_model.h"
#include "frontend/qt/debug/breakpoints_window.h"
#include "frontend/qt/debug/cpu_window.h"
#include "frontend/qt/debug/crtc_model.h"
#include "frontend/qt/debug/dmac_model.h"
#include "frontend/qt/debug/fdc_model.h"
#include "frontend/qt/debug/layers_window.h"
#include "frontend/qt/debug/memory_window.h"
#include "frontend/qt/debug/mfp_model.h"
#include "frontend/qt/debug/opm_model.h"
#include "frontend/qt/debug/palette_window.h"
#include "frontend/qt/debug/sprite_model.h"
#include "frontend/qt/debug/trace_dialog.h"
#include "frontend/qt/debug/video_registers.h"
#include "frontend/qt/main_window.h"
#include "machine/machine.h"

namespace mivoda {

using Window = DebugUi::Window;
using Trace = DebugUi::Trace;
using Layer = LayersModel::Layer;

namespace {

// One menu entry that opens a window. `text` is only marked for translation here and is translated
// when make_actions() builds the action, which takes `object` as its object name.
struct WindowEntry {
    Window window;
    const char* object;
    const char* text;
    bool device;  // in the Devices submenu
};
// The order of the rows is the order in the menus. Actions are stored by the window's enum value,
// so rows can be moved without touching other code.
constexpr WindowEntry kWindows[] = {
    {Window::kCpu, "action_debug_cpu", QT_TRANSLATE_NOOP("mivoda::DebugUi", "&CPU"), false},
    {Window::kBreakpoints, "action_debug_breakpoints", QT_TRANSLATE_NOOP("mivoda::DebugUi", "&Breakpoints"), false},
    {Window::kMemory, "action_debug_memory", QT_TRANSLATE_NOOP("mivoda::DebugUi", "&Memory"), false},
    {Window::kCrtc, "action_debug_crtc", QT_TRANSLATE_NOOP("mivoda::DebugUi", "&CRTC"), true},
    {Window::kMfp, "action_debug_mfp", QT_TRANSLATE_NOOP("mivoda::DebugUi", "&MFP"), true},
    {Window::kDmac, "action_debug_dmac", QT_TRANSLATE_NOOP("mivoda::DebugUi", "&DMAC"), true},
    {Window::kOpm, "action_debug_opm", QT_TRANSLATE_NOOP("mivoda::DebugUi", "&OPM"), true},
    {Window::kAdpcm, "action_debug_adpcm", QT_TRANSLATE_NOOP("mivoda::DebugUi", "&ADPCM"), true},
    {Window::kFdc, "action_debug_fdc", QT_TRANSLATE_NOOP("mivoda::DebugUi", "&FDC and Drives"), true},
    {Window::kPalette, "action_debug_palette", QT_TRANSLATE_NOOP("mivoda::DebugUi", "&Palette"), true},
    {Window::kSprites, "action_debug_sprites", QT_TRANSLATE_NOOP("mivoda::DebugUi", "&Sprites and BG"), true},
    {Window::kLayers, "action_debug_layers", QT_TRANSLATE_NOOP("mivoda::DebugUi", "&Layers"), true},
};
// Fails the build when a window is added without a menu row. It compares only the number of rows,
// not which windows they name.
static_assert(std::size(kWindows) == size_t(Window::kCount));

// The device windows' titles and object names.
struct DeviceEntry {
    Window window;
    const char* object;
    const char* title;
};
// The windows that a DeviceWindow shows from a DeviceModel; the others have classes of their own
// in make(). A row here needs a case in device_model() too, because make() dereferences the model
// it gets.
constexpr DeviceEntry kDevices[] = {
    {Window::kCrtc, "debug_crtc", QT_TRANSLATE_NOOP("mivoda::DebugUi", "CRTC")},
    {Window::kMfp, "debug_mfp", QT_TRANSLATE_NOOP("mivoda::DebugUi", "MFP")},
    {Window::kDmac, "debug_dmac", QT_TRANSLATE_NOOP("mivoda::DebugUi", "DMAC")},
    {Window::kOpm, "debug_opm", QT_TRANSLATE_NOOP("mivoda::DebugUi", "OPM")},
    {Window::kAdpcm, "debug_adpcm", QT_TRANSLATE_NOOP("mivoda::DebugUi", "ADPCM")},
    {Window::kFdc, "debug_fdc", QT_TRANSLATE_NOOP("mivoda::DebugUi", "FDC and Drives")},
    {Window::kSprites, "debug_sprites", QT_TRANSLATE_NOOP("mivoda::DebugUi", "Sprites and BG")},
};

// The layer each switch entry works.
struct LayerEntry {
    MenuCommand command;
    Layer layer;
};
// run() and checked() both search this table, so a new layer entry needs only a row here to be
// switched and ticked.
constexpr LayerEntry kLayerEntries[] = {{MenuCommand::TextLayer, Layer::kText},
                                        {MenuCommand::GraphicLayer, Layer::kGraphic},
                                        {MenuCommand::SpriteLayer, Layer::kSprite}};

// A trace entry of the menu with the kind it starts or stops; trace_ holds the kind that is
// running.
struct TraceEntry {
    MenuCommand command;
    Trace trace;
    const char* file;  // the file offered first
};
constexpr TraceEntry kTraceEntries[] = {{MenuCommand::Trace, Trace::kInstructions, "trace.txt"},
                                        {MenuCommand::HddTrace, Trace::kHdd, "hdd-trace.txt"},
                                        {MenuCommand::DmaTrace, Trace::kDma, "dma-trace.txt"},
                                        {MenuCommand::MfpTimerTrace, Trace::kMfpTimers, "mfp-timer-trace.txt"}};

// The MFP timers' registers: TACR at E88019 to TDDR at E88025.
constexpr uint32_t kMfpRegister0 = io_map::kMfp.first + 1;
// Register n lies at kMfpRegister0 + 2n, as the registers sit two addresses apart. From E88001,
// TACR is n = 12 (E88001 + 24 = E88019) and TDDR is n = 18 (E88001 + 36 = E88025).
constexpr IoRange kMfpTimerRegisters{kMfpRegister0 + 2 * Mfp::Reg::TACR, kMfpRegister0 + 2 * Mfp::Reg::TDDR};

// Where the floating windows first go: right of the main window, each a little
// lower than the one before.
constexpr int kFloatGap = 8;
constexpr int kFloatStep = 24;

// Gives null for a window that has no DeviceModel. make() calls it only for rows of kDevices, each
// of which has a case here.
std::unique_ptr<DeviceModel> device_model(Window w) {
    switch (w) {
    case Window::kCrtc: return std::make_unique<CrtcModel>();
    case Window::kMfp: return std::make_unique<MfpModel>();
    case Window::kDmac: return std::make_unique<DmacModel>();
    case Window::kOpm: return std::make_unique<OpmModel>();
    case Window::kAdpcm: return std::make_unique<AdpcmModel>();
    case Window::kFdc: return std::make_unique<FdcModel>();
    case Window::kSprites: return std::make_unique<SpriteModel>();
    default: return nullptr;
    }
}

}  // namespace

// session_ is a member that also has this object as its QObject parent. Members are destroyed
// before the QObject base deletes its children, and session_ leaves the child list as it goes, so
// it is not deleted twice.
DebugUi::DebugUi(MainWindow& window, MachineThread& thread, Machine& machine, QMenu* debug_menu)
    : QObject(&window), window_(window), machine_(machine), session_(thread, machine, this) {
    make_actions(debug_menu);
    connect(&session_, &DebugSession::run_state_changed, this, &DebugUi::run_state_changed);
    connect(&session_, &DebugSession::trace_ended, this, &DebugUi::trace_ended);
    // A run command needs frames: the window's own pause gives way to it.
    connect(&session_, &DebugSession::going, this, [this] {
        if (window_.paused()) window_.set_paused(false);
    });
}

DebugUi::~DebugUi() {
    // The windows go first: they take their models from the session.
    for (QDockWidget*& d : docks_) {
        // The docks are children of the main window, so left to it they could outlive session_ and
        // models_, to which they hold references. A slot that was never opened is null, and
        // deleting that does nothing.
        delete d;
        d = nullptr;
    }
}

void DebugUi::make_actions(QMenu* debug_menu) {
    if (!debug_menu) return;
    // Null for an empty menu, in which case Qt's insert calls append instead. Inserting each entry
    // before the same action keeps the table's order: CPU, Breakpoints, Memory, then the Devices
    // submenu.
    QAction* first = debug_menu->actions().value(0);
    auto* devices = new QMenu(tr("&Devices"), debug_menu);
    devices->setObjectName("menu_debug_devices");
    for (const WindowEntry& e : kWindows) {
        auto* a = new QAction(tr(e.text), this);
        a->setObjectName(e.object);
        const Window w = e.window;
        connect(a, &QAction::triggered, this, [this, w] { open(w); });
        actions_[size_t(w)] = a;
        if (e.device)
            devices->addAction(a);
        else
            debug_menu->insertAction(first, a);
    }
    debug_menu->insertMenu(first, devices);
    if (first) debug_menu->insertSeparator(first);
}

// The casts here and below rely on make() putting exactly this class into this slot. The result is
// null until the window has been opened once.
CpuWindow* DebugUi::cpu() const { return static_cast<CpuWindow*>(docks_[size_t(Window::kCpu)]); }
BreakpointsWindow* DebugUi::breakpoints() const {
    return static_cast<BreakpointsWindow*>(docks_[size_t(Window::kBreakpoints)]);
}
MemoryWindow* DebugUi::memory() const { return static_cast<MemoryWindow*>(docks_[size_t(Window::kMemory)]); }

QDockWidget* DebugUi::make(Window w) {
    switch (w) {
    case Window::kCpu: return new CpuWindow(session_, &window_);
    case Window::kBreakpoints: return new BreakpointsWindow(session_, &window_);
    case Window::kMemory: return new MemoryWindow(session_, &window_);
    case Window::kPalette: return new PaletteWindow(session_, &window_);
    case Window::kLayers: {
        auto* layers = new LayersWindow(session_, &window_);
        // Switches made in the window take the same path as those from the menu, so layers_ and
        // the ticks follow both.
        connect(layers, &LayersWindow::switched, this, &DebugUi::set_layer);
        return layers;
    }
    default: break;
    }
    for (const DeviceEntry& e : kDevices) {
        if (e.window != w) continue;
        // Stored before the window is built, because the window is given a reference to it. The
        // model stays in its slot for as long as this object keeps it.
        models_[size_t(w)] = device_model(w);
        return new DeviceWindow(session_, *models_[size_t(w)], tr(e.title), e.object, &window_);
    }
    return nullptr;
}

QDockWidget* DebugUi::open(Window w) {
    // A reference to the slot, so that the window made below is remembered and the next open()
    // only shows and raises it.
    QDockWidget*& dock = docks_[size_t(w)];
    if (!dock) {
        dock = make(w);
        if (!dock) return nullptr;
        dock->setAllowedAreas(Qt::AllDockWidgetAreas);
        window_.addDockWidget(Qt::RightDockWidgetArea, dock);
        // Floating at first, so the window keeps the size its picture gives it.
        dock->setFloating(true);
        int made = 0;
        // The new window is already in its slot and is counted too, so `made` is at least 1 and
        // the first window gets no step.
        for (QDockWidget* d : docks_) made += d ? 1 : 0;
        const QRect frame = window_.frameGeometry();
        // The third window, with `made` at 3, goes 2 * 24 = 48 below the top of the frame and 8 +
        // 48 = 56 right of its right edge.
        dock->move(frame.right() + kFloatGap + kFloatStep * (made - 1), frame.top() + kFloatStep * (made - 1));
        // The size hint is raised to 480 x 360 in each direction separately: a hint of 600 x 200
        // becomes 600 x 360.
        dock->resize(dock->sizeHint().expandedTo(QSize(480, 360)));
    }
    dock->show();
    dock->raise();
    return dock;
}

void DebugUi::run_state_changed(bool stopped) {
    // The session can report a stop twice in a row, when the count rose between two looks. The
    // flag makes sure that one hold is matched by one release.
    if (stopped != sound_held_) {
        sound_held_ = stopped;
        stopped ? window_.hold_sound() : window_.release_sound();
    }
    window_.update_title();
    // Only a breakpoint brings up the CPU window; a pause or a finished step leaves the windows as
    // they are. last_stop() is current here because the session fetches it before it signals.
    if (stopped && session_.last_stop().reason == debug::StopReason::kBreakpoint) {
        QDockWidget* cpu_dock = docks_[size_t(Window::kCpu)];
        if (!cpu_dock || !cpu_dock->isVisible()) open(Window::kCpu);
    }
}

// ---- The menu's entries ----

void DebugUi::run(MenuCommand c) {
    // A layer entry is a toggle: it asks for the opposite of the layer's present state.
    for (const LayerEntry& e : kLayerEntries)
        if (e.command == c) return set_layer(e.layer, !layer_on(e.layer));
    if (c == MenuCommand::VideoRegSave) {
        save_video_registers();
        return;
    }
    for (const TraceEntry& e : kTraceEntries) {
        if (e.command != c) continue;
        // The entry of the running trace stops it. Another kind goes on to its dialog while the
        // old trace still runs; start_trace() ends that one only after a file has been chosen, so
        // cancelling leaves it alone.
        if (trace_ == e.trace) return stop_trace();
        const QString dir = QString::fromStdString(window_.control().program_dir().string());
        const QString file = dir + "/" + e.file;
        if (e.trace == Trace::kInstructions) {
            // Offers the file accepted last time, and the default in the program's directory only
            // until there is one.
            TraceDialog dialog(dialog_file_.isEmpty() ? file : dialog_file_, &window_);
            // Qt flips a checkable action on the click itself, so the menu is set back to the real
            // state after a cancel as well.
            if (dialog.exec() != QDialog::Accepted) return sync_menu();
            dialog_file_ = dialog.file()->text();
            if (const std::optional<debug::TraceOptions> o = dialog.options()) start_trace(e.trace, *o);
        } else {
            const std::optional<QString> chosen = choose_file(tr("Trace file"), file);
            if (!chosen) return sync_menu();
            debug::TraceOptions o = device_trace(e.trace);
            o.file = chosen->toStdString();
            start_trace(e.trace, o);
        }
        return sync_menu();
    }
}

// Answers from the UI's own state, without asking the machine. A command in neither table is never
// checked.
bool DebugUi::checked(MenuCommand c) const {
    for (const LayerEntry& e : kLayerEntries)
        if (e.command == c) return layer_on(e.layer);
    for (const TraceEntry& e : kTraceEntries)
        if (e.command == c) return trace_ == e.trace;
    return false;
}

void DebugUi::sync_menu() { window_.menu().sync(); }

debug::TraceOptions DebugUi::device_trace(Trace kind) {
    debug::TraceOptions o;
    // The device traces record I/O accesses only, and the switch narrows them to one device's
    // addresses. A kind without such a range takes the default branch, which undoes both settings.
    o.bus = debug::TraceOptions::Bus::kIo;
    o.accesses_only = true;
    switch (kind) {
    case Trace::kHdd: o.bus_range = io_map::kSasi; break;
    case Trace::kDma: o.bus_range = io_map::kDmac; break;
    case Trace::kMfpTimers: o.bus_range = kMfpTimerRegisters; break;
    default:
        o.bus = debug::TraceOptions::Bus::kNone;
        o.accesses_only = false;
        break;
    }
    return o;
}

bool DebugUi::start_trace(Trace kind, const debug::TraceOptions& options) {
    // Ended before trace_file_ is overwritten, so that the closing message of the old trace still
    // names its own file.
    if (trace_ != Trace::kNone) stop_trace();
    std::string why;
    // Two failures are told apart: no value means the machine could not be reached, and only the
    // menu is set right; false means the debugger could not start the trace, and `why` holds its
    // reason. Capturing `why` by reference works because the call waits.
    const std::optional<bool> started =
        session_.call([&](Machine& m) { return m.debugger.start_trace(options, &why); });
    if (!started || !*started) {
        if (started) error(tr("The trace file \"%1\" could not be made: %2").arg(options.file.c_str(), why.c_str()));
        sync_menu();
        return false;
    }
    trace_ = kind;
    trace_file_ = QString::fromStdString(options.file.string());
    // Keeps the session polling with no window open, so that a trace ending by itself is still
    // noticed.
    session_.keep_watching(true);
    window_.show_message(tr("Tracing to %1").arg(trace_file_));
    sync_menu();
    return true;
}

void DebugUi::stop_trace() {
    if (trace_ == Trace::kNone) return;
    struct Ended {
        bool ok;
        uint64_t lines;
        std::string why;
    };
    // The outcome and the line count are taken in one call, so both belong to the same moment.
    const std::optional<Ended> ended = session_.call([](Machine& m) {
        Ended e;
        e.ok = m.debugger.stop_trace(&e.why);
        e.lines = m.debugger.trace_lines();
        return e;
    });
    // Cleared here so that the end is reported once: when the session later sees the trace gone it
    // emits trace_ended(), and that handler returns at once on kNone.
    trace_ = Trace::kNone;
    session_.keep_watching(false);
    if (ended && !ended->ok)
        error(tr("The trace could not be written to \"%1\": %2").arg(trace_file_, ended->why.c_str()));
    else if (ended)
        window_.show_message(tr("Trace written: %1 lines to %2").arg(ended->lines).arg(trace_file_));
    sync_menu();
}

void DebugUi::trace_ended() {
    // Past this line the trace ended by itself, since stop_trace() has already cleared trace_ for
    // an end the user asked for.
    if (trace_ == Trace::kNone) return;
    trace_ = Trace::kNone;
    session_.keep_watching(false);
    const std::optional<uint64_t> lines = session_.call([](Machine& m) { return m.debugger.trace_lines(); });
    window_.show_message(tr("Trace ended: %1 lines in %2").arg(lines.value_or(0)).arg(trace_file_));
    sync_menu();
}

void DebugUi::set_layer(Layer layer, bool on) {
    // Read here on the UI's side, because the lambda runs on the machine's thread. Either pause
    // counts, the window's or the debugger's, when LayersModel::set() is told whether the machine
    // stands.
    const bool window_paused = window_.paused();
    session_.call([layer, on, window_paused](Machine& m) {
        LayersModel::set(m, layer, on, window_paused || m.debugger.paused());
    });
    layers_[size_t(layer)] = on;
    // Captures the attached models again at once, so that open windows show the switch without
    // waiting for the next refresh.
    session_.refresh();
    sync_menu();
}

bool DebugUi::save_video_registers(std::optional<QString> path) {
    // A caller that gives a path gets no file dialog; a cancelled dialog counts as not saved.
    if (!path) {
        const QString dir = QString::fromStdString(window_.control().program_dir().string());
        path = choose_file(tr("Save the video registers"), dir + "/videoreg.txt");
        if (!path) return false;
    }
    VideoRegisters regs;
    // For a function without a result, call() gives true once it has run. On false nothing was
    // captured, so no file is written.
    if (!session_.call([&regs](Machine& m) { regs.capture(m); })) return false;
    std::string why;
    // Writes from the copy after the call has returned, so the machine's thread does not wait for
    // the disk.
    if (!regs.save(path->toStdString(), &why)) {
        error(tr("The video registers could not be saved to \"%1\": %2").arg(*path, why.c_str()));
        return false;
    }
    window_.show_message(tr("Video registers saved to %1").arg(*path));
    return true;
}

std::optional<QString> DebugUi::choose_file(const QString& title, const QString& name) {
    QFileDialog dialog(&window_, title, name);
    dialog.setObjectName("mivoda_debug_file_dialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(name);
    // An empty selection is treated as a cancel, which also keeps first() from being called on an
    // empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

void DebugUi::error(const QString& text) { window_.message_box(text.toStdString()); }

}  // namespace mivoda
