#include "frontend/common/state_commands.h"

#include <filesystem>
#include <string>
#include <vector>

#include "machine/machine_control.h"
#include "machine/save_state.h"
#include "devices/keyboard.h"

namespace mivoda {

namespace {

constexpr int kFirstLoadKey = Vk::F1;
constexpr int kFirstSaveKey = Vk::F1 + kStateSlots;

std::vector<FileFilter> state_filters() {
    return {FileFilter{"Mivoda State", {std::string("*") + kStateFileExtension}}, FileFilter{"All Files", {"*.*"}}};
}

bool slot_valid(int slot) { return slot >= 1 && slot <= kStateSlots; }

}  // namespace

bool save_state_slot(MachineControl& m, int slot) { return slot_valid(slot) && m.save_state(m.state_slot_file(slot)); }

bool load_state_slot(MachineControl& m, int slot) { return slot_valid(slot) && m.load_state(m.state_slot_file(slot)); }

bool save_state_as(MachineControl& m) {
    const std::optional<std::string> chosen =
        m.host().files.choose_file(kSaveStateTitle, m.program_dir().string(), state_filters(), true);
    if (!chosen || chosen->empty()) return false;
    std::filesystem::path path(*chosen);
    if (!path.has_extension()) path += kStateFileExtension;
    return m.save_state(path);
}

bool load_state_from(MachineControl& m) {
    const std::optional<std::string> chosen =
        m.host().files.choose_file(kLoadStateTitle, m.program_dir().string(), state_filters(), false);
    if (!chosen || chosen->empty()) return false;
    return m.load_state(*chosen);
}

std::optional<StateKey> state_key(HostKey key, bool super_held) {
    if (!super_held || key.extended) return std::nullopt;
    const int vk = key.vk;
    if (vk >= kFirstLoadKey && vk < kFirstLoadKey + kStateSlots) return StateKey{false, vk - kFirstLoadKey + 1};
    if (vk >= kFirstSaveKey && vk < kFirstSaveKey + kStateSlots) return StateKey{true, vk - kFirstSaveKey + 1};
    return std::nullopt;
}

}  // namespace mivoda
