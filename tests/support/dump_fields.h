// What a 68000 test program leaves in memory, checked against a table: each field
// says what it means, where it lies in the dump and what must be there.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "support/test_support.h"

namespace mivoda::test {

// `want` is a big-endian long (uint32_t) or a run of bytes (std::vector<uint8_t>).
template <class Want>
struct DumpField {
    const char* what;
    size_t at;
    Want want;
};
using LongField = DumpField<uint32_t>;
using BytesField = DumpField<std::vector<uint8_t>>;

// One failure per field that differs or lies beyond the dump, named by its `what`.
inline void expect_fields(const std::vector<uint8_t>& dump, std::span<const LongField> fields) {
    for (const LongField& f : fields) {
        if (f.at + 4 > dump.size()) {
            ADD_FAILURE() << f.what << ": offset " << f.at << " lies beyond the dump of " << dump.size() << " bytes";
            continue;
        }
        EXPECT_EQ(be32(dump, f.at), f.want) << f.what;
    }
}

inline void expect_fields(const std::vector<uint8_t>& dump, std::span<const BytesField> fields) {
    for (const BytesField& f : fields) {
        if (f.at + f.want.size() > dump.size()) {
            ADD_FAILURE() << f.what << ": offset " << f.at << " lies beyond the dump of " << dump.size() << " bytes";
            continue;
        }
        const auto from = dump.begin() + std::ptrdiff_t(f.at);
        EXPECT_EQ(std::vector<uint8_t>(from, from + std::ptrdiff_t(f.want.size())), f.want) << f.what;
    }
}

}  // namespace mivoda::test
