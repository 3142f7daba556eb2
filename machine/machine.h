// The whole emulated machine: every store and device record, owned for the life of
// the program. The Machine builds each device with the references it needs and maps
// the devices' bus pages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/bus.h"
#include "core/clock.h"
#include "machine/config_file.h"
#include "core/diagnostics.h"
#include "core/host.h"
#include "core/irq.h"
#include "core/language.h"
#include "core/serializer.h"
#include "machine/debugger.h"
#include "machine/loop_skip.h"
#include "machine/scheduler.h"
#include "cpu/cpu.h"
#include "devices/dmac.h"
#include "devices/fdc.h"
#include "devices/floppy_drives.h"
#include "devices/ioc.h"
#include "devices/keyboard.h"
#include "devices/mfp.h"
#include "devices/ppi.h"
#include "devices/rtc.h"
#include "devices/sasi.h"
#include "devices/scc.h"
#include "devices/sram.h"
#include "devices/sysport.h"
#include "sound/adpcm.h"
#include "sound/mercury.h"
#include "sound/midi.h"
#include "sound/mixer.h"
#include "sound/opm.h"
#include "sound/tonemap.h"
#include "video/compositor.h"
#include "video/crtc.h"
#include "video/display.h"
#include "video/gvram.h"
#include "video/palette.h"
#include "video/sprite.h"
#include "video/tvram.h"
#include "windrv/port.h"

namespace mivoda {

inline constexpr const char* kProductName = "Mivoda";

// Start-up messages.
inline constexpr Text kMsgNoMemory{"There is not enough memory for the machine.", "メモリが足りません."};
inline constexpr Text kMsgDisplayFailed{"The display could not be set up.", "\u3000画面の初期化に失敗しました."};
inline constexpr Text kMsgSoundFailed{"The sound output could not be started.\nMivoda goes on without sound.",
                                      "サウンド出力の初期化に失敗しました。\nサウンド無しで継続します。"};
// The folder the settings and the SRAM are written to cannot take them; the folder
// and the system's reason follow, each on a line of its own.
inline constexpr Text kMsgDirNotWritable{
    "Mivoda cannot write to its folder.\nThe settings and the SRAM cannot be saved when it ends.",
    "プログラムのフォルダに書き込めません。\n終了時に設定とSRAMを保存できません。"};
// Shutdown could not write some of its files; each file's path and the reason
// follow, each on a line of its own.
inline constexpr Text kMsgShutdownSaveFailed{"Some files could not be saved on the way out.",
                                             "終了時にファイルを保存できませんでした。"};

// A row of the machine's component table: what the machine does with a component
// besides building it. Everything else it finds on the component itself.
struct Component {
    // Four characters naming the component in a saved state; empty for a part with
    // no state of its own.
    struct Tag {
        char text[5] = {};
    } mark{};
    // The state format version the component's mark joined saved states in.
    Since since{0};
    // The I/O pages its `read`/`write` serve; none when `pages.last` is 0.
    IoRange pages{0, 0};
};

class Machine {
public:
    Machine(Host& host, std::filesystem::path program_dir);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Start-up is two calls: the front end creates its window, calls
    // `load_configuration` (settings and key table), applies the window geometry,
    // then calls `start`.
    void load_configuration();
    // Host display, machine stores, ROM images, SRAM, the machine reset, then sound
    // and the speed display's reference time. False: start-up failed, nothing saved.
    bool start();
    void full_reset();
    // The "&Reset" command: the full reset, then the MIDI module reset message when
    // MIDI_SW and MIDI_Reset are on.
    void menu_reset();
    // After the settings change: the MIDI module family follows MIDI_Type, and the
    // tone map is read again from ToneMapFile and switched by ToneMapping.
    void midi_settings_changed();
    void load_tone_map();
    void run_frame();
    // The main loop's unit of work: one frame, then the start-up picture countdown.
    void main_loop_frame();
    // Closes MIDI (after its module reset message), saves SRAM, closes sound, frees the stores and the display, and
    // writes the settings and the key table. A file that could not be written is
    // reported, with the reason, in one message box; false then.
    bool shutdown();
    // Opens the host sound stream at SampleRate/BufferSize (warning when it cannot),
    // applies the volumes and starts playback.
    void open_sound();
    // PCM_Volume, OPM_Volume and MCR_Volume to the generators: at start-up and
    // whenever the settings dialog closes.
    void apply_volumes();

    std::filesystem::path file(const char* name) const { return program_dir / name; }

    // The component table: every component once, in the order saved states hold
    // them. The machine walks it to map the I/O pages, to reset (`reset(rate)` with
    // the sound output rate, or `reset()`), to run each scanline's device time
    // (`tick(t)`), to save and load states (`serialize`), to rebuild what is derived
    // after a load (`after_load()`) and to list the interrupt acknowledge routines
    // (`ack_routine()`, `ack_routines()`); each walk calls what a component has. A
    // new component goes at the end, its mark with the state version it joins in:
    // states name the acknowledge routines by their place in this order.
    template <class Visit>
    void for_each_component(Visit&& visit) {
        visit(Component{.mark = {"SCHD"}}, scheduler);
        visit(Component{.mark = {"CPU "}}, cpu);
        visit(Component{.mark = {"IRQ "}}, irq);
        visit(Component{.mark = {"BUS "}}, bus);
        visit(Component{.mark = {"IOC "}, .pages = io_map::kIoc}, ioc);
        visit(Component{.mark = {"CRTC"}, .pages = io_map::kCrtc}, crtc);
        visit(Component{.mark = {"PAL "}, .pages = io_map::kPalette}, palette);
        visit(Component{.mark = {"TVRM"}, .pages = io_map::kTvram}, tvram);
        visit(Component{.mark = {"GVRM"}}, gvram);  // the bus maps it as graphic memory
        visit(Component{.mark = {"SPRT"}, .pages = io_map::kSprite}, sprite);
        visit(Component{.mark = {"DMAC"}, .pages = io_map::kDmac}, dmac);
        visit(Component{.mark = {"MFP "}, .pages = io_map::kMfp}, mfp);
        visit(Component{.mark = {"RTC "}, .pages = io_map::kRtc}, rtc);
        visit(Component{.mark = {"SYSP"}, .pages = io_map::kSysPort}, sysport);
        visit(Component{.mark = {"SRAM"}, .pages = io_map::kSram}, sram);
        visit(Component{.mark = {"OPM "}, .pages = io_map::kOpm}, opm);
        visit(Component{.mark = {"ADPC"}, .pages = io_map::kAdpcm}, adpcm);
        visit(Component{.mark = {"FDC "}}, fdc);
        // Older states hold the drives right after the controller, with no mark.
        visit(Component{.mark = {"FDD "}, .since = Since{3}}, floppy_drives);
        visit(Component{.pages = io_map::kFdc}, floppy_page);
        visit(Component{.mark = {"SASI"}, .pages = io_map::kSasi}, sasi);
        visit(Component{.mark = {"KEYB"}}, keyboard);
        visit(Component{.mark = {"SCC "}, .pages = io_map::kScc}, scc);
        visit(Component{.mark = {"PPI "}, .pages = io_map::kPpi}, ppi);
        visit(Component{.mark = {"MIDI"}, .pages = io_map::kMidi}, midi);
        visit(Component{.mark = {"MERC"}, .pages = io_map::kMercury}, mercury);
        visit(Component{.mark = {"MIX "}}, mixer);
        visit(Component{.mark = {"WDRV"}, .pages = io_map::kWinDrv}, windrv);
    }

    Host& host;
    const std::filesystem::path program_dir;
    // What the devices report for the user, until the front end shows it.
    DiagnosticsLog diagnostics;

    Settings settings;
    KeyMapTable key_map = default_key_map();  // "keyconf.dat" is laid over the built-in table
    uint32_t output_sample_rate = 22050;      // SampleRate as copied at start-up
    bool started = false;
    bool sound_ok = false;  // a host buffer is playing

    Bus bus;
    Scheduler scheduler;
    Cpu<Bus> cpu;
    // The emulated time every device reads, advanced by the cycles the CPU runs.
    Clock clock;
    Irq irq;
    Ioc ioc;
    Crtc crtc;
    Palette palette;
    Tvram tvram;
    Gvram gvram;
    Sprite sprite;
    Compositor compositor;
    Display display;
    Dmac dmac;
    Mfp mfp;
    Keyboard keyboard;
    Rtc rtc;
    SysPort sysport;
    Sram sram;
    Opm opm;
    Adpcm adpcm;
    Fdc fdc;
    FloppyDrives floppy_drives;
    // E94000-E95FFF: the controller's two registers and the drive ports share a page.
    struct FloppyPage {
        Fdc& fdc;
        FloppyDrives& drives;
        uint8_t read(uint32_t a) { return FloppyDrives::decodes(a) ? drives.read(a) : fdc.read(a); }
        void write(uint32_t a, uint8_t v) {
            if (FloppyDrives::decodes(a))
                drives.write(a, v);
            else
                fdc.write(a, v);
        }
    } floppy_page{fdc, floppy_drives};
    Sasi sasi;
    Scc scc;
    Ppi ppi;
    ToneMap tone_map;
    Midi midi;
    Mercury mercury;
    Mixer mixer;
    WinDrv windrv;
    // The repeats of a guest's waiting loop counted instead of run (a host's choice).
    LoopSkip loop_skip{cpu, bus, dmac};
    // Run control, breakpoints and the trace; idle, it costs the frame loop one test.
    Debugger debugger{*this};

private:
    // Connects the lines between the chips: what each one drives and samples.
    void wire_lines();
    // Hands every device its I/O pages and the bus its memories; the bus maps its own
    // ROM and open pages.
    void map_io_pages();
    // Warns once when a folder the shutdown writes to cannot take files.
    void warn_unwritable_directory();
    // Lists the interrupt acknowledge routines of every device for save states.
    void register_irq_routines();
};

}  // namespace mivoda
