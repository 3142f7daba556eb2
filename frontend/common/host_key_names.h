// What the key assignment page calls a host key: a readable name for a virtual-key
// code with its extended flag, as the keys of a Japanese 106/109 keyboard are
// labelled, in English or Japanese.
#pragma once

#include <cstdint>
#include <string>

#include "core/language.h"

namespace mivoda {

// The key's name ("A", "F5", "Enter", "Keypad 7", "Right Ctrl", "Henkan" ...;
// "テンキー 7", "右Ctrl", "変換" in Japanese); empty when the code names no key this
// program knows.
std::string host_key_name(uint8_t vk, bool extended, Language language);

}  // namespace mivoda
