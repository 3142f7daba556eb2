/*
 * Converts names between two charsets through a pair of iconv descriptors opened once and kept for
 * the object's life. Pure ASCII input is copied directly; anything else goes through one
 * descriptor and back through the other, and must match the input. Both directions use both
 * descriptors, whose conversion state is shared, so calls on one object must not overlap.
 */
#include "windrv/shift_jis.h"

#include <iconv.h>

#include <array>
#include <cerrno>

namespace mivoda {

namespace {

constexpr const char* kGuestCharset = "CP932";
constexpr const char* kHostCharset = "UTF-8";

void* open_converter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure as -1, not null; mapping it lets the later null tests work.
    return cd == iconv_t(-1) ? nullptr : cd;
}

bool plain_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

ShiftJis::ShiftJis()
    : to_utf8_(open_converter(kHostCharset, kGuestCharset)), from_utf8_(open_converter(kGuestCharset, kHostCharset)) {}

ShiftJis::~ShiftJis() {
    if (to_utf8_) iconv_close(iconv_t(to_utf8_));
    if (from_utf8_) iconv_close(iconv_t(from_utf8_));
}

bool ShiftJis::convert(void* cd, std::string_view in, std::string& out) {
    // Cleared before the input is read, so `in` must not view `out`.
    out.clear();
    if (!cd) return false;
    iconv(iconv_t(cd), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    std::array<char, 256> chunk;
    // E2BIG leaves src at the first unconverted character: 100 three-byte characters give 255
    // bytes, then 45.
    while (src_left > 0) {
        char* dst = chunk.data();
        size_t dst_left = chunk.size();
        const size_t r = iconv(iconv_t(cd), &src, &src_left, &dst, &dst_left);
        out.append(chunk.data(), chunk.size() - dst_left);
        // Anything but a full output chunk (an invalid or incomplete sequence, or a
        // character the other side cannot hold) refuses the whole name, and so does
        // an inexact (substituted) conversion.
        if (r == size_t(-1) && errno != E2BIG) return false;
        if (r != size_t(-1) && r != 0) return false;
    }
    return true;
}

bool ShiftJis::to_utf8(std::string_view sjis, std::string& out) {
    // ASCII names pass even with null descriptors.
    if (plain_ascii(sjis)) {
        out.assign(sjis);
        return true;
    }
    std::string back;
    return convert(to_utf8_, sjis, out) && convert(from_utf8_, out, back) && back == sjis;
}

bool ShiftJis::from_utf8(std::string_view utf8, std::string& out) {
    if (plain_ascii(utf8)) {
        out.assign(utf8);
        return true;
    }
    std::string back;
    return convert(from_utf8_, utf8, out) && convert(to_utf8_, out, back) && back == utf8;
}

}  // namespace mivoda
