/*
 * Assembles the emulated machine from its chips and takes it from configuration through start and
 * frames to shutdown. start() acquires the display, then the bus stores, then the ROM images, and
 * only then resets the chips. The started flag is set once all of that has succeeded, and
 * shutdown() uses it to tell whether there is anything to release.
 */
#include "core/machine.h"

#include "core/roms.h"

namespace mivoda {

// Members are built in the order the class declares them, not in the order listed here: bus must
// precede cpu, and cpu must precede irq, which takes cpu.ctx.
Machine::Machine(Host& host_, std::filesystem::path dir)
    : host(host_),
      program_dir(std::move(dir)),
      bus(*this),
      scheduler(*this),
      cpu(bus),
      irq(cpu.ctx),
      ioc(*this),
      crtc(*this),
      palette(*this),
      tvram(*this),
      gvram(*this),
      sprite(*this),
      compositor(*this),
      display(*this),
      dmac(*this),
      mfp(*this),
      rtc(*this),
      sysport(*this),
      sram(*this),
      opm(*this),
      adpcm(*this),
      fdc(*this),
      sasi(*this),
      scc(*this),
      ppi(*this),
      midi(*this),
      mercury(*this),
      mixer(*this),
      keyboard(*this),
      windrv(*this) {
    bus.set_fault_sink(&cpu);
    bus.build_page_tables();
}

Machine::~Machine() = default;

void Machine::load_configuration() {
    config_load(file("tobrane.ini"), file("keyconf.dat"), settings, key_map);
    startup_picture_frames = 20;
    output_sample_rate = uint32_t(settings.SampleRate);
}

bool Machine::start() {
    if (!host.display.display_init()) {
        // Release follows even a failed init, so it must cope with a partly set up display.
        host.display.display_release();
        host.dialogs.message_box(kMsgDisplayFailed);
        return false;
    }
    // Every palette is converted to the surface's pixel format.
    palette.build_colour_table(host.display.pixel_format());
    if (!bus.allocate_stores()) {
        host.display.display_release();
        host.dialogs.message_box(kMsgNoMemory);
        return false;
    }
    // No message box here, unlike the failures above: rom_load() shows its own.
    if (!rom_load(*this)) {
        bus.free_stores();
        host.display.display_release();
        return false;
    }
    // Joysticks (11), SRAM (12): filled in with their devices.
    sram.load();
    full_reset();
    scheduler.pacing_start(host.clock.ticks_ms());
    // MIDI (15), tone map (16) and host sound (17-19) come with their subsystems.
    scheduler.last_speed_tick_ms = host.clock.ticks_ms();  // the speed display's reference (20)
    started = true;
    return true;
}

void Machine::full_reset() {
    cpu.reset();
    crtc.reset();
    dmac.reset();
    mfp.reset();
    fdc.reset();
    sasi.reset();
    bus.build_expansion_rom_stub();
    ioc.reset();
    scc.reset();
    ppi.reset();
    rtc.reset();
    tvram.reset();
    gvram.reset();
    sprite.reset();
    palette.reset();
    irq.irq_clear_all();
    midi.reset();
    windrv.reset();
    // Sound generators take the output rate; 0 (no sound) is passed as 100.
    [[maybe_unused]] uint32_t rate = output_sample_rate ? output_sample_rate : 100;
    adpcm.reset();
    opm.reset();
    mercury.reset();
    // Cycle counts restart from zero only after the chips have been reset.
    cpu.ctx.cycles = 0;
    cpu.ctx.parked_cycles = 0;
    host.audio.audio_stop();
    sram.check();
    if (sound_ok) host.audio.audio_play();
}

void Machine::run_frame() { scheduler.run_frame(); }

void Machine::shutdown() {
    // After a failed start this returns at once, since start() has already undone its own steps; a
    // second call is equally harmless, and neither rewrites the configuration files.
    if (!started) return;
    host.midi.midi_close();
    sram.save();
    if (sound_ok) host.audio.audio_close();
    sound_ok = false;
    bus.free_stores();
    host.display.display_release();
    config_save(file("tobrane.ini"), file("keyconf.dat"), settings, key_map);
    started = false;
}

}  // namespace mivoda
