// Numbers as the debug windows show and read them: hexadecimal, as the machine's
// own monitors write them.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace mivoda {

// `value` in `digits` upper-case hexadecimal digits.
QString hex_text(uint32_t value, int digits);

// A number typed by the user: hexadecimal by default ("FE0100", "$FE0100",
// "0xFE0100"), decimal with a leading '#' ("#256"); spaces around it are
// ignored. Nothing for anything else or for a value above `max`.
std::optional<uint32_t> parse_number(const QString& text, uint32_t max = 0xFFFFFFFF);

}  // namespace mivoda
