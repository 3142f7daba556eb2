/*
 * Fills "%s" marks from left to right, consuming the format as it goes, so a "%s" inside a value
 * is never expanded.
 */
#include "core/language.h"

namespace mivoda {

std::string fill_text(std::string_view format, std::initializer_list<std::string_view> values) {
    std::string out;
    for (const std::string_view value : values) {
        const size_t at = format.find("%s");
        if (at == std::string_view::npos) break;
        out.append(format.substr(0, at)).append(value);
        format.remove_prefix(at + 2);
    }
    out.append(format);
    return out;
}

}  // namespace mivoda
