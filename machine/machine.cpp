#include "machine/machine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "machine/roms.h"

namespace mivoda {

Machine::Machine(Host& host_, std::filesystem::path dir)
    : host(host_),
      program_dir(std::move(dir)),
      scheduler(*this, clock),
      cpu(bus),
      clock(cpu.ctx),
      irq(cpu.ctx),
      ioc(irq),
      crtc(compositor, display, sprite, tvram, gvram),
      palette(compositor),
      tvram(compositor, crtc),
      gvram(crtc, compositor),
      sprite(compositor, crtc, palette),
      compositor(crtc, palette, tvram, gvram, sprite),
      display(host.display, palette, compositor, crtc, settings),
      dmac(bus, irq, clock, diagnostics),
      mfp(irq, clock, diagnostics),
      keyboard(mfp, settings, key_map),
      rtc(host.clock, clock),
      sysport(settings),
      sram(sysport, settings, host.dialogs, file("sram.dat")),
      fdc(ioc, floppy_drives, diagnostics),
      floppy_drives(ioc),
      sasi(ioc, settings, host.files, host.progress, diagnostics, program_dir),
      scc(irq, settings, host.mouse),
      ppi(keyboard, settings, host.joysticks),
      midi(irq, settings, host.midi, tone_map, bus.status),
      mercury(bus.status),
      mixer(host.audio, clock, opm, adpcm, mercury),
      windrv(bus, cpu.ctx, settings, host.drives, host.dialogs) {
    diagnostics.set_language(host.dialogs.language());
    bus.set_fault_sink(&cpu);
    bus.attach_cpu(cpu.ctx, clock);
    wire_lines();
    map_io_pages();
    register_irq_routines();
}

namespace {

// Wires that need a word of their own: a pin on a fixed MFP channel, a change the
// ADPCM answers by sampling its clock and divider again, and the CRTC's signals as
// the MFP's inputs see them.
void opm_interrupt(Mfp& mfp) { mfp.request(Mfp::kChannelOpm); }
void adpcm_clock_changed(Adpcm& adpcm, bool) { adpcm.update_rate(); }
void adpcm_divider_changed(Adpcm& adpcm, uint8_t) { adpcm.update_rate(); }

Mfp::VideoTiming crtc_video_timing(const Crtc& crtc) {
    Mfp::VideoTiming v;
    v.v_total = crtc.v_total;
    v.cycles_per_line = crtc.cycles_per_line;
    v.v_disp_start = crtc.v_disp_start;
    v.v_disp_end = crtc.v_disp_end;
    v.raster_irq_line = crtc.raster_irq_line;
    v.R00 = crtc.crtc_regs[Crtc::kR00Low];
    v.R02 = crtc.crtc_regs[Crtc::kR02Low];
    v.R03 = crtc.crtc_regs[Crtc::kR03Low];
    return v;
}
Mfp::BeamPosition crtc_beam_position(const Crtc& crtc) {
    return Mfp::BeamPosition{crtc.current_line, crtc.v_disp_start, crtc.v_disp_end, crtc.v_total};
}

}  // namespace

void Machine::wire_lines() {
    // The OPM's timer interrupt is the MFP's GPIP3; CT1 selects the ADPCM's clock,
    // CT2 forces the floppy drives ready.
    opm.irq_line.connect<opm_interrupt>(mfp);
    opm.ct1_line.connect<adpcm_clock_changed>(adpcm);
    opm.ct2_line.connect<&Fdc::set_force_ready>(fdc);
    // The ADPCM's clock and port C's low bits, and its requests on DMAC channel 3.
    adpcm.clock_line.connect<&Opm::ct1>(opm);
    adpcm.control_line.connect<&Ppi::port_c>(ppi);
    ppi.divider_line.connect<adpcm_divider_changed>(adpcm);
    adpcm.request_line.connect<&Dmac::adpcm_step>(dmac);
    adpcm.dry_line.connect<&Dmac::adpcm_dry>(dmac);
    // The Mercury unit on channel 2, the floppy controller's hand-shake on channel 0,
    // the SASI interface's data requests on channel 1.
    mercury.channel_line.connect<&Dmac::mercury_port>(dmac);
    mercury.request_line.connect<&Dmac::mercury_step>(dmac);
    dmac.fdc_request_line.connect<&Fdc::dma_request>(fdc);
    dmac.fdc_terminal_count_line.connect<&Fdc::terminal_count>(fdc);
    dmac.sasi_request_line.connect<&Sasi::data_request>(sasi);
    // Before a generator's register write changes its sound, the mixer makes the
    // frames up to the instant of the write.
    opm.sync_line.connect<&Mixer::catch_up>(mixer);
    adpcm.sync_line.connect<&Mixer::catch_up>(mixer);
    mercury.sync_line.connect<&Mixer::catch_up>(mixer);
    mercury.filling_line.connect<&Mixer::catch_up_before_line>(mixer);
    // The video timing on the MFP's GPIP and Timer A inputs.
    mfp.video_line.connect<crtc_video_timing>(crtc);
    mfp.beam_line.connect<crtc_beam_position>(crtc);
}

void Machine::register_irq_routines() {
    // A save state names the routines by their place: the table's order, appended to.
    irq.add_routine(irq.default_ack());
    for_each_component([this](const Component&, auto& c) {
        if constexpr (requires { c.ack_routines(); }) {
            for (IrqAck ack : c.ack_routines()) irq.add_routine(ack);
        } else if constexpr (requires { c.ack_routine(); }) {
            irq.add_routine(c.ack_routine());
        }
    });
}

void Machine::map_io_pages() {
    bus.map_graphic_vram(page_handler(gvram));
    // The areas slower than main memory (the sprite controller's follow its display,
    // set every scanline by the scheduler).
    using namespace bus_timing;
    bus.set_graphic_vram_waits(whole(kVramCpuWaits, kVramDmaWaits));
    bus.set_waits(io_map::kTvram, whole(kVramCpuWaits, kVramDmaWaits));
    for (IoRange slow : {io_map::kSram, io_map::kCgRom, io_map::kIplRom, io_map::kExpansionRom})
        bus.set_waits(slow, whole(kSlowMemoryWaits, kSlowMemoryWaits));
    bus.set_waits(io_map::kDmac, whole(kDmacRegisterWaits, 0));
    bus.map_fetch_stores({gvram.store(), Gvram::kSize}, {tvram.store(), Tvram::kSize}, {sram.store(), Sram::kSize});
    for_each_component([this](const Component& row, auto& c) {
        if constexpr (requires(uint32_t a, uint8_t v) {
                          c.read(a);
                          c.write(a, v);
                      }) {
            if (row.pages.last != 0) bus.map(row.pages, page_handler(c));
        }
    });
}

Machine::~Machine() = default;

void Machine::load_configuration() {
    config_load(file("tobrane.ini"), file("keyconf.dat"), settings, key_map);
    // A table mapping no key at all is what builds without a keyboard wrote back; it
    // would leave the machine deaf to every key, so the built-in table takes its place.
    if (std::all_of(key_map.begin(), key_map.end(), [](uint8_t code) { return code == 0; }))
        key_map = default_key_map();
    display.startup_picture_frames = Display::kStartupPictureFrames;
    // A rate no host plays (a hand-edited file) runs the generators as with no sound.
    output_sample_rate =
        settings.SampleRate > 0 && settings.SampleRate <= Mixer::kMaxRate ? uint32_t(settings.SampleRate) : 0;
    // Only the modes the menus offer; anything else runs (and is saved) as mode 0.
    if (settings.XVIMode != 1 && settings.XVIMode != 2) settings.XVIMode = 0;
    if (settings.WinStretch != 1 && settings.WinStretch != 2) settings.WinStretch = 0;
}

bool Machine::start() {
    // The display hands the surface's pixel format to the palette.
    if (!display.init()) {
        display.release();
        host.dialogs.message_box(kMsgDisplayFailed.in(host.dialogs.language()));
        return false;
    }
    display.relayout();
    if (!bus.allocate_stores()) {
        display.release();
        host.dialogs.message_box(kMsgNoMemory.in(host.dialogs.language()));
        return false;
    }
    if (!rom_load(bus, program_dir, host.dialogs, host.progress)) {
        bus.free_stores();
        display.release();
        return false;
    }
    warn_unwritable_directory();
    ppi.joystick_init();
    sram.load();
    midi.set_fitted(settings.MIDI_SW);  // the board comes and goes only with a restart
    full_reset();
    scheduler.pacing_start(host.clock.ticks_ms());
    midi.open_host();
    load_tone_map();
    open_sound();
    scheduler.last_speed_tick_ms = host.clock.ticks_ms();  // the speed display's reference
    started = true;
    return true;
}

void Machine::warn_unwritable_directory() {
    // The folders the files are replaced in: the program directory, or where a
    // link among them points.
    std::vector<std::filesystem::path> dirs;
    for (const char* name : {"tobrane.ini", "sram.dat", "keyconf.dat"}) {
        std::filesystem::path dir = write_target(file(name)).parent_path();
        if (dir.empty()) dir = ".";
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
    for (const std::filesystem::path& dir : dirs) {
        const FileStatus status = directory_writable(dir);
        if (!status.ok()) {
            host.dialogs.message_box(std::string(kMsgDirNotWritable.in(host.dialogs.language())) + "\n" + dir.string() +
                                     "\n" + status.reason());
            return;
        }
    }
}

void Machine::full_reset() {
    // Sound generators take the output rate; 0 (no sound) is passed as 100.
    const uint32_t rate = output_sample_rate ? output_sample_rate : 100;
    for_each_component([rate](const Component&, auto& c) {
        if constexpr (requires { c.reset(rate); })
            c.reset(rate);
        else if constexpr (requires { c.reset(); })
            c.reset();
    });
    bus.build_expansion_rom_stub();
    // What the resets above left pending is gone with the reset.
    irq.clear_all();
    cpu.ctx.cycles = 0;
    cpu.ctx.parked_cycles = 0;
    // The SRAM check may ask a question: the host sound waits meanwhile.
    mixer.pause();
    sram.check();
    mixer.resume();
}

void Machine::menu_reset() {
    full_reset();
    if (settings.MIDI_SW && settings.MIDI_Reset) midi.send_module_reset();
}

void Machine::midi_settings_changed() {
    midi.update_module_type();
    load_tone_map();
}

void Machine::load_tone_map() {
    tone_map.load(std::filesystem::path(settings.ToneMapFile));
    tone_map.activate(settings.ToneMapping);
}

void Machine::open_sound() {
    // A rate the host could not sensibly play, or a buffer length outside any
    // dialog's range, from a hand-edited file: treated as a host that cannot play.
    const int32_t rate = settings.SampleRate, length = settings.BufferSize;
    const bool sane = rate >= 0 && rate <= Mixer::kMaxRate && length >= 1 && length <= 1000;
    const bool opened = sane && mixer.open(uint32_t(rate), uint32_t(length));
    if (!opened && settings.DSAlert) host.dialogs.message_box(kMsgSoundFailed.in(host.dialogs.language()));
    apply_volumes();
    sound_ok = opened && mixer.has_buffer();
    scheduler.set_sound_target(sound_ok ? mixer.latency_frames() : 0);
    mixer.play();
}

void Machine::apply_volumes() {
    adpcm.set_volume(settings.PCM_Volume);
    opm.set_volume(settings.OPM_Volume);
    mercury.set_volume(settings.MCR_Volume);
}

void Machine::run_frame() {
    if (debugger.engaged()) [[unlikely]] {
        debugger.run_frame();
        return;
    }
    scheduler.run_frame();
}

void Machine::main_loop_frame() {
    scheduler.pacing_set_pending(0);
    run_frame();
    display.count_startup_picture_frame();
}

bool Machine::shutdown() {
    if (!started) return true;
    midi.close();
    ppi.joystick_shutdown();
    const FileStatus sram_saved = sram.save();
    mixer.close();
    sound_ok = false;
    bus.free_stores();
    display.release();
    const ConfigSaveStatus config_saved = config_save(file("tobrane.ini"), file("keyconf.dat"), settings, key_map);
    started = false;

    // One box for everything that was lost: each file, then why.
    std::string failed;
    auto note = [&](const char* name, const FileStatus& status) {
        if (!status.ok()) failed += "\n" + file(name).string() + "\n" + status.reason();
    };
    note("sram.dat", sram_saved);
    note("tobrane.ini", config_saved.settings);
    note("keyconf.dat", config_saved.keymap);
    if (failed.empty()) return true;
    host.dialogs.message_box(kMsgShutdownSaveFailed.in(host.dialogs.language()) + failed);
    return false;
}

}  // namespace mivoda
