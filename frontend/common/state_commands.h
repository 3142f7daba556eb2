// The desktop program's save state commands: four slots per program directory, a
// file of the user's choice, and the keys that run them. Toolkit-free work over the
// machine and the host's file dialog; the file itself is machine/save_state's.
#pragma once

#include <optional>

#include "core/language.h"
#include "core/host.h"
#include "frontend/common/host_keys.h"

namespace mivoda {

class MachineControl;

inline constexpr Text kSaveStateTitle{"Save the state", "ステートの保存"};
inline constexpr Text kLoadStateTitle{"Load a state", "ステートの読み込み"};
inline constexpr Text kStateFilesFilter{"Mivoda states", "Mivodaのステート"};

// Slot `slot` (1 .. kStateSlots): "stateN.mvs" in the program directory. False,
// after the message, when the state could not be saved or was refused.
bool save_state_slot(MachineControl& m, int slot);
bool load_state_slot(MachineControl& m, int slot);
// The host's file dialog first, starting in the program directory; false also when
// the user cancels. A name saved without an extension gets ".mvs".
bool save_state_as(MachineControl& m);
bool load_state_from(MachineControl& m);

// When slot `slot`'s file was last written, in the host's local time; nothing while
// the slot is empty (no file, or not a regular one) or the slot does not exist.
std::optional<LocalTime> state_slot_saved_at(const MachineControl& m, int slot);

// The keys: the host's Windows (Super) key, which the X68000 has no key for and the
// key table leaves alone, held with F1-F4 loads slot 1-4 and with F5-F8 saves slot
// 1-4. Neither key of such a pair ever reaches the guest.
struct StateKey {
    bool save = false;
    int slot = 0;
};
std::optional<StateKey> state_key(HostKey key, bool super_held);

}  // namespace mivoda
