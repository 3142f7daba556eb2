// The desktop program's save state commands: four slots per program directory, a
// file of the user's choice, and the keys that run them. Toolkit-free work over the
// machine and the host's file dialog; the file itself is machine/save_state's.
#pragma once

#include <optional>

#include "frontend/common/host_keys.h"

namespace mivoda {

class MachineControl;

inline constexpr const char* kSaveStateTitle = "ステートの保存";
inline constexpr const char* kLoadStateTitle = "ステートの読み込み";

// Slot `slot` (1 .. kStateSlots): "stateN.mvs" in the program directory. False,
// after the message, when the state could not be saved or was refused.
bool save_state_slot(MachineControl& m, int slot);
bool load_state_slot(MachineControl& m, int slot);
// The host's file dialog first, starting in the program directory; false also when
// the user cancels. A name saved without an extension gets ".mvs".
bool save_state_as(MachineControl& m);
bool load_state_from(MachineControl& m);

// The keys: the host's Windows (Super) key, which the X68000 has no key for and the
// key table leaves alone, held with F1-F4 loads slot 1-4 and with F5-F8 saves slot
// 1-4. Neither key of such a pair ever reaches the guest.
struct StateKey {
    bool save = false;
    int slot = 0;
};
std::optional<StateKey> state_key(HostKey key, bool super_held);

}  // namespace mivoda
