// Guest file names are Shift-JIS (code page 932), host names UTF-8. A name crosses
// only when it converts cleanly and converts back to exactly the bytes it came
// from: code page 932 gives some characters two codes, and a name that does not
// survive the round trip could otherwise be taken for another file's name.
#pragma once

#include <string>
#include <string_view>

namespace mivoda {

class ShiftJis {
public:
    ShiftJis();
    ~ShiftJis();
    ShiftJis(const ShiftJis&) = delete;
    ShiftJis& operator=(const ShiftJis&) = delete;

    // False (and `out` unspecified) when the name does not convert cleanly both ways.
    bool to_utf8(std::string_view sjis, std::string& out);
    bool from_utf8(std::string_view utf8, std::string& out);

    // A lead byte of a two-byte Shift-JIS character.
    static bool lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

private:
    bool convert(void* cd, std::string_view in, std::string& out);

    void* to_utf8_ = nullptr;  // iconv descriptors; null when the host lacks CP932
    void* from_utf8_ = nullptr;
};

}  // namespace mivoda
