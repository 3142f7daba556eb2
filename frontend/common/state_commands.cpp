/*
 * Runs the save state commands on a MachineControl, which does the actual saving and loading. The
 * slot functions take the file from the slot number, while the other two ask the host's file
 * dialog first. state_key only translates a key into a slot and a direction; running the command
 * is left to its caller.
 */
#include "frontend/common/state_commands.h"

#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "machine/machine_control.h"
#include "machine/save_state.h"
#include "devices/keyboard.h"
#include "frontend/common/disk_choice.h"

namespace mivoda {

namespace {

constexpr int kFirstLoadKey = Vk::F1;
// The save keys start right after the last load key, so the two ranges in state_key cannot
// overlap.
constexpr int kFirstSaveKey = Vk::F1 + kStateSlots;

std::vector<FileFilter> state_filters(Language language) {
    return {FileFilter{kStateFilesFilter.in(language), {std::string("*") + kStateFileExtension}},
            FileFilter{kAllFilesFilter.in(language), {"*.*"}}};
}

bool slot_valid(int slot) { return slot >= 1 && slot <= kStateSlots; }

}  // namespace

// The slot is checked first, so a number out of range never reaches state_slot_file.
bool save_state_slot(MachineControl& m, int slot) { return slot_valid(slot) && m.save_state(m.state_slot_file(slot)); }

bool load_state_slot(MachineControl& m, int slot) { return slot_valid(slot) && m.load_state(m.state_slot_file(slot)); }

bool save_state_as(MachineControl& m) {
    const Language language = m.host().dialogs.language();
    const std::optional<std::string> chosen = m.host().files.choose_file(
        kSaveStateTitle.in(language), m.program_dir().string(), state_filters(language), true);
    if (!chosen || chosen->empty()) return false;
    std::filesystem::path path(*chosen);
    // "game" becomes "game.mvs", but "game.v1" already counts as having an extension and stays as
    // typed.
    if (!path.has_extension()) path += kStateFileExtension;
    return m.save_state(path);
}

bool load_state_from(MachineControl& m) {
    const Language language = m.host().dialogs.language();
    const std::optional<std::string> chosen = m.host().files.choose_file(
        kLoadStateTitle.in(language), m.program_dir().string(), state_filters(language), false);
    if (!chosen || chosen->empty()) return false;
    return m.load_state(*chosen);
}

std::optional<LocalTime> state_slot_saved_at(const MachineControl& m, int slot) {
    if (!slot_valid(slot)) return std::nullopt;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as a filled slot.
    if (::stat(m.state_slot_file(slot).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::tm tm{};
    const std::time_t when = st.st_mtime;
    if (!localtime_r(&when, &tm)) return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so 126 and 0 become 2026 and 1. The
    // weekday is passed on as it is, with Sunday as 0.
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::optional<StateKey> state_key(HostKey key, bool super_held) {
    if (!super_held || key.extended) return std::nullopt;
    const int vk = key.vk;
    if (vk >= kFirstLoadKey && vk < kFirstLoadKey + kStateSlots) return StateKey{false, vk - kFirstLoadKey + 1};
    // With four slots, F6 is one past kFirstSaveKey and gives a save to slot 2.
    if (vk >= kFirstSaveKey && vk < kFirstSaveKey + kStateSlots) return StateKey{true, vk - kFirstSaveKey + 1};
    return std::nullopt;
}

}  // namespace mivoda
