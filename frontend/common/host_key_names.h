// What the key assignment page calls a host key: a readable name for a virtual-key
// code with its extended flag, as keys of a Japanese 106/109 keyboard are labelled.
#pragma once

#include <cstdint>
#include <string>

namespace mivoda {

// The key's name ("A", "F5", "Enter", "テンキー 7", "右Ctrl" ...); empty when the
// code names no key this program knows.
std::string host_key_name(uint8_t vk, bool extended);

}  // namespace mivoda
