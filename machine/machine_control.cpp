/*
 * Carries out the front ends' commands by forwarding them to the machine behind the reference
 * `m_`, either to the machine itself or straight to the device concerned. The control keeps no
 * state of its own, so the machine has to outlive it, and a getter reports what the machine or
 * device holds at that moment. What is added here is small: range checks on drive numbers, the
 * No-Wait shortcut in the pacing, and the pairing of steps that belong together, such as marking
 * lines before a present. The settings and key table are handed out by reference, so edits land in
 * the machine's own copy.
 */
#include "machine/machine_control.h"

#include "machine/machine.h"
#include "machine/save_state.h"

namespace mivoda {

namespace {

// The NMI switch on the front panel: level 7, taken with the autovector.
constexpr int kNmiLevel = 7;

}  // namespace

// The control's header spells these limits as its own numbers, 768 and 512. Changing them on one
// side only stops the build here.
static_assert(MachineControl::kMaxContentWidth == Display::kMaxContentWidth);
static_assert(MachineControl::kMaxContentHeight == Display::kMaxContentHeight);
// Equal values let button bits be used on either side without a translation step.
static_assert(kMouseButtonLeft == Scc::kMouseLeft && kMouseButtonRight == Scc::kMouseRight);

void MachineControl::load_configuration() { m_.load_configuration(); }
bool MachineControl::start() { return m_.start(); }
bool MachineControl::shutdown() { return m_.shutdown(); }
bool MachineControl::started() const { return m_.started; }

Settings& MachineControl::settings() { return m_.settings; }
const Settings& MachineControl::settings() const { return m_.settings; }
KeyMapTable& MachineControl::key_map() { return m_.key_map; }
Host& MachineControl::host() { return m_.host; }
const std::filesystem::path& MachineControl::program_dir() const { return m_.program_dir; }

// ---- The frame loop ----

void MachineControl::run_frame() { m_.main_loop_frame(); }
void MachineControl::draw_next_frame() { m_.scheduler.draw_next_frame(); }
void MachineControl::set_draw_on_request_only(bool on) { m_.scheduler.set_draw_on_request_only(on); }
void MachineControl::set_loop_skip(bool on) { m_.loop_skip.set_enabled(on); }
uint64_t MachineControl::skipped_instructions() const { return m_.loop_skip.skipped_instructions(); }

bool MachineControl::frame_due(uint32_t now_ms) {
    // The order matters: in No-Wait the poll is skipped, so the pacing does not advance. Otherwise
    // the poll changes the pacing state, so ask once per frame decision; any nonzero result
    // becomes a plain true.
    return m_.scheduler.no_wait || m_.scheduler.pacing_poll(now_ms) != 0;
}

uint32_t MachineControl::ms_until_frame_due(uint32_t now_ms) const {
    const Scheduler& s = m_.scheduler;
    // Has to agree with `frame_due`; without this test a front end could sleep while a frame
    // already counts as due.
    if (s.no_wait) return 0;
    return s.ms_until_due(now_ms);
}

void MachineControl::restart_pacing(uint32_t now_ms) { m_.scheduler.pacing_start(now_ms); }
void MachineControl::speed_tick(uint32_t now_ms) { m_.scheduler.speed_tick(now_ms); }
bool MachineControl::no_wait() const { return m_.scheduler.no_wait; }
void MachineControl::set_no_wait(bool on) { m_.scheduler.no_wait = on; }
uint64_t MachineControl::cycles_run() const { return m_.clock.cycles_run(); }
uint64_t MachineControl::frame_time() const { return m_.scheduler.frame_time; }
uint64_t MachineControl::emulated_time() const { return m_.clock.now(); }

// ---- Reports ----

size_t MachineControl::reports_waiting() const { return m_.diagnostics.waiting(); }

void MachineControl::show_reports() {
    HostDialogs& dialogs = m_.host.dialogs;
    m_.diagnostics.drain([&](std::string_view text) { dialogs.message_box(text); });
}

void MachineControl::drain_reports_to(void (*take)(void*, std::string_view), void* context) {
    // `context` is the caller's callable with its type erased by `drain_reports`, and `take` casts
    // it back, so it must stay alive until the drain returns.
    m_.diagnostics.drain([&](std::string_view text) { take(context, text); });
}

// ---- Commands ----

void MachineControl::reset() { m_.menu_reset(); }
// Nothing is reset here; the guest's own level 7 handler decides what happens.
void MachineControl::nmi() { m_.irq.raise(kNmiLevel); }

void MachineControl::apply_settings() {
    // SampleRate is not among the settings applied here: the generators keep the rate copied at
    // start-up.
    m_.apply_volumes();
    m_.midi_settings_changed();
}

void MachineControl::pause_sound() { m_.mixer.pause(); }
void MachineControl::resume_sound() { m_.mixer.resume(); }
bool MachineControl::sound_ok() const { return m_.sound_ok; }
uint32_t MachineControl::output_sample_rate() const { return m_.output_sample_rate; }
void MachineControl::set_sound_heard(bool heard) { m_.mixer.set_heard(heard); }

// ---- Picture ----

void MachineControl::present_again() {
    // A present shows only drawn frames; this one is drawn as it stands.
    m_.compositor.frame_drawn = true;
    m_.display.present();
}

void MachineControl::redraw() {
    // Marking comes before the present; the other way round, the surface would be given lines
    // composed earlier.
    m_.compositor.mark_all_lines_dirty();
    present_again();
}

bool MachineControl::reopen_display() {
    // The old surface is given up first, so after a false there is none to fall back on. Nothing
    // is presented here; `redraw` does that.
    m_.display.release();
    return m_.display.init();
}

void MachineControl::relayout_display() { m_.display.relayout(); }

ContentSize MachineControl::content_size() const {
    return ContentSize{m_.display.window_content_w, m_.display.window_content_h};
}

Rect MachineControl::picture_rect() const { return m_.display.source_rect(); }
double MachineControl::pixel_aspect() const { return m_.display.pixel_aspect(); }

// ---- Input ----

void MachineControl::key_down(uint8_t vk, bool extended) { m_.keyboard.key_down(vk, extended); }
void MachineControl::key_up(uint8_t vk, bool extended) { m_.keyboard.key_up(vk, extended); }
bool MachineControl::keyboard_idle() const { return m_.keyboard.idle(); }
void MachineControl::set_mouse_capture(bool on) { m_.scc.mouse_capture(on); }
void MachineControl::activate_joysticks(bool on) { m_.ppi.joystick_activate(on); }

// ---- Floppy drives ----

FloppyDriveView MachineControl::drive(int drive) const {
    FloppyDriveView v;
    // Another drive number gets the default view: lamps off, texts empty, `menu_enabled` true.
    // `can_eject()` is still false, since both paths are empty.
    if (drive < 0 || drive >= kFloppyMenuDrives) return v;
    const FloppyDrives::DriveStatus s = m_.floppy_drives.drive_status(drive);
    const FloppyDrive& d = m_.floppy_drives.drive(drive);
    v.access_lamp = s.access_lamp;
    v.eject_lamp = s.eject_lamp;
    v.name = s.name;
    // A view into the drive's own buffer, not a copy; its length runs to the terminating zero, so
    // a buffer starting with zero reads as no disk.
    v.image_path = std::string_view(d.image_path.data());
    v.pending_path = std::string_view(d.pending_path.data());
    // With a disk in a locked drive this is false, and `can_eject()` is then false despite the
    // path. `eject_disk` does not consult it.
    v.menu_enabled = !s.locked;
    return v;
}

uint32_t MachineControl::drive_status_generation() const { return m_.floppy_drives.status_generation(); }

bool MachineControl::insert_disk(int drive, std::string_view path, bool write_protect, ImageType type) {
    // The caller cannot tell this false from one returned by `insert`.
    if (drive < 0 || drive >= kFloppyMenuDrives) return false;
    return m_.floppy_drives.insert(drive, path, write_protect, type);
}

void MachineControl::eject_disk(int drive) {
    if (drive < 0 || drive >= kFloppyMenuDrives) return;
    m_.floppy_drives.eject(drive);
}

// ---- Hard disks ----

bool MachineControl::choose_hard_disk(int unit) { return m_.sasi.choose_image(unit); }

// ---- Save states ----

bool MachineControl::save_state(const std::filesystem::path& path) { return save_state_file(m_, path); }
bool MachineControl::load_state(const std::filesystem::path& path) { return load_state_file(m_, path); }
// The qualifier is needed: inside the class the plain name finds this one-argument member, which
// hides the free function.
std::filesystem::path MachineControl::state_slot_file(int slot) const { return mivoda::state_slot_file(m_, slot); }

// ---- Clock ----

void MachineControl::start_clock_at(const LocalTime& time) { m_.rtc.start_at(time); }
void MachineControl::clock_follows_emulated_time() { m_.rtc.follow_emulated_time(); }

// Static, so a text can be checked before any machine exists; the result suits `start_clock_at`.
std::optional<LocalTime> MachineControl::parse_clock_time(std::string_view text) { return Rtc::parse_time(text); }

// ---- Memory ----

uint8_t MachineControl::read_memory(uint32_t address) { return m_.bus.access_read(address); }

// ---- Debugger ----

Debugger& MachineControl::debugger() { return m_.debugger; }

}  // namespace mivoda
