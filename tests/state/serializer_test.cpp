// The serializer: every kind of field there and back, the check pass that stores
// nothing, and the states it refuses.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/serializer.h"

namespace mivoda {
namespace {

enum class Colour : uint8_t { Red, Green, Blue };

struct Inner {
    uint16_t word = 0;
    bool flag = false;
    template <class S>
    void serialize(S& s) {
        s.io(word);
        s.io(flag);
    }
    bool operator==(const Inner&) const = default;
};

// One field of every kind a component stores.
struct Record {
    uint8_t byte = 0;
    uint32_t counter = 0;
    int32_t signed_value = 0;
    uint64_t wide = 0;
    bool on = false;
    Colour colour = Colour::Red;
    uint8_t index = 0;   // at most 9
    int64_t offset = 0;  // -100 .. 100
    std::array<uint16_t, 5> words{};
    uint32_t registers[3] = {};
    std::array<bool, 3> flags{};
    std::array<Inner, 2> inners{};
    std::string name;              // at most 8 bytes
    std::vector<int16_t> samples;  // at most 6
    uint8_t store[16] = {};

    template <class S>
    void serialize(S& s) {
        s.io(byte);
        s.io(counter);
        s.io(signed_value);
        s.io(wide);
        s.io(on);
        s.io(colour, Colour::Blue);
        s.io(index, uint8_t(9));
        s.io_range(offset, -100, 100);
        s.mark("MARK");
        s.io(words);
        s.io(registers);
        s.io(flags);
        s.io(inners);
        s.io_string(name, 8);
        s.io_vector(samples, 6);
        s.io_bytes(store, sizeof store);
    }
    bool operator==(const Record& o) const {
        return byte == o.byte && counter == o.counter && signed_value == o.signed_value && wide == o.wide &&
               on == o.on && colour == o.colour && index == o.index && offset == o.offset && words == o.words &&
               std::memcmp(registers, o.registers, sizeof registers) == 0 && flags == o.flags && inners == o.inners &&
               name == o.name && samples == o.samples && std::memcmp(store, o.store, sizeof store) == 0;
    }
};

Record filled() {
    Record r;
    r.byte = 0xA5;
    r.counter = 0xDEADBEEF;
    r.signed_value = -123456;
    r.wide = 0x0123456789ABCDEFull;
    r.on = true;
    r.colour = Colour::Blue;
    r.index = 9;
    r.offset = -100;
    r.words = {1, 2, 0xFFFF, 4, 5};
    r.registers[0] = 7;
    r.registers[2] = 0x80000000u;
    r.flags = {true, false, true};
    r.inners = {Inner{0x1234, true}, Inner{0xFEDC, false}};
    r.name = "ABCDEFGH";
    r.samples = {-32768, 0, 32767};
    for (int i = 0; i < 16; ++i) r.store[i] = uint8_t(i * 17);
    return r;
}

std::vector<uint8_t> save(Record r) {
    std::vector<uint8_t> out;
    StateWriter w(out);
    r.serialize(w);
    return out;
}

bool load(const std::vector<uint8_t>& bytes, Record& into, StateReader::Pass pass) {
    StateReader r(bytes.data(), bytes.size(), pass);
    into.serialize(r);
    return r.complete();
}

TEST(Serializer, EveryKindOfFieldComesBack) {
    const Record original = filled();
    const std::vector<uint8_t> bytes = save(original);
    StateSizer sizer;
    Record copy = original;
    copy.serialize(sizer);
    EXPECT_EQ(sizer.size(), bytes.size());

    Record loaded;
    ASSERT_TRUE(load(bytes, loaded, StateReader::Pass::Check));
    ASSERT_TRUE(load(bytes, loaded, StateReader::Pass::Apply));
    EXPECT_TRUE(loaded == original);
    EXPECT_EQ(save(loaded), bytes);
}

// Empty texts and vectors, whose storage may be no storage at all (a mixer that
// never opened the host stream holds such vectors).
TEST(Serializer, EmptyTextsAndVectorsComeBackEmpty) {
    Record original = filled();
    original.name.clear();
    original.samples = {};
    const std::vector<uint8_t> bytes = save(original);
    Record loaded;  // its vector has no storage yet
    ASSERT_TRUE(load(bytes, loaded, StateReader::Pass::Apply));
    EXPECT_TRUE(loaded == original);
}

TEST(Serializer, TheCheckPassStoresNothing) {
    const std::vector<uint8_t> bytes = save(filled());
    Record untouched;
    untouched.samples = {9};
    const Record before = untouched;
    ASSERT_TRUE(load(bytes, untouched, StateReader::Pass::Check));
    EXPECT_TRUE(untouched == before);
}

// Byte offsets of the fields in the saved record.
constexpr size_t kOn = 1 + 4 + 4 + 8;
constexpr size_t kColour = kOn + 1;
constexpr size_t kIndex = kColour + 1;
constexpr size_t kOffset = kIndex + 1;
constexpr size_t kMark = kOffset + 8;
constexpr size_t kFlags = kMark + 4 + 10 + 12;
constexpr size_t kInnerFlag = kFlags + 3 + 2;
constexpr size_t kName = kFlags + 3 + 2 * 3;
constexpr size_t kSamples = kName + 4 + 8;

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void put64(std::vector<uint8_t>& b, size_t at, int64_t v) { std::memcpy(b.data() + at, &v, 8); }

TEST(Serializer, RefusesWhatNoComponentCouldHold) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    const Case cases[] = {
        {"a bool of 2", [](auto& b) { b[kOn] = 2; }},
        {"an enum past its last value", [](auto& b) { b[kColour] = 3; }},
        {"a bounded value above its bound", [](auto& b) { b[kIndex] = 10; }},
        {"a ranged value below its range", [](auto& b) { put64(b, kOffset, -101); }},
        {"a ranged value above its range", [](auto& b) { put64(b, kOffset, 101); }},
        {"a mark out of step", [](auto& b) { b[kMark] = 'X'; }},
        {"a bool in an array", [](auto& b) { b[kFlags + 1] = 0xFF; }},
        {"a bool in a nested record", [](auto& b) { b[kInnerFlag] = 7; }},
        {"a string longer than its limit", [](auto& b) { put32(b, kName, 9); }},
        {"a string running past the end", [](auto& b) { put32(b, kName, 0xFFFFFFFF); }},
        {"a vector longer than its limit", [](auto& b) { put32(b, kSamples, 7); }},
        {"one byte short", [](auto& b) { b.pop_back(); }},
        {"nothing at all", [](auto& b) { b.clear(); }},
        {"one byte too many", [](auto& b) { b.push_back(0); }},
    };
    const std::vector<uint8_t> good = save(filled());
    Record check;
    ASSERT_TRUE(load(good, check, StateReader::Pass::Check));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        Record target;
        const Record before = target;
        EXPECT_FALSE(load(bytes, target, StateReader::Pass::Check));
        EXPECT_TRUE(target == before);
    }
}

// A component whose fields changed over three format versions. Version 1 stored a
// level, a boost flag and whether it was on; version 2 added a channel (at most 7)
// and a bias (-8 .. 7); version 3 dropped the boost flag and added a block of taps
// behind a mark of its own. TunerV1 and TunerV2 are what those versions' programs
// had; Tuner is the program now, which reads all three.
struct TunerV1 {
    uint16_t level = 0;
    bool boost = false;
    bool on = false;
    template <class S>
    void serialize(S& s) {
        s.io(level);
        s.io(boost);
        s.io(on);
    }
};

struct TunerV2 {
    uint16_t level = 0;
    uint8_t channel = 0;
    bool boost = false;
    bool on = false;
    int8_t bias = 0;
    template <class S>
    void serialize(S& s) {
        s.io(level);
        s.io(channel, uint8_t(7));
        s.io(boost);
        s.io(on);
        s.io_range(bias, -8, 7);
    }
};

constexpr uint8_t kChannelBefore2 = 3;
constexpr int8_t kBiasBefore2 = -2;
constexpr uint16_t kTapBefore3 = 0x100;

struct Tuner {
    uint16_t level = 0;
    uint8_t channel = 0;
    bool on = false;
    int8_t bias = 0;
    std::array<uint16_t, 3> taps{};

    template <class S>
    void serialize(S& s) {
        s.io(level);
        s.io(channel, uint8_t(7), Since{2}, kChannelBefore2);
        s.removed(bool{}, Until{3});  // boost
        s.io(on);
        s.io_range(bias, -8, 7, Since{2}, kBiasBefore2);
        s.mark("TAPS", Since{3});
        s.io(taps, Since{3}, kTapBefore3);
    }
    bool operator==(const Tuner&) const = default;
};

template <class T>
std::vector<uint8_t> save_any(T record, uint32_t version = kNewestLayout) {
    std::vector<uint8_t> out;
    StateWriter w(out, version);
    record.serialize(w);
    StateSizer sizer(version);
    record.serialize(sizer);
    EXPECT_EQ(sizer.size(), out.size());
    return out;
}

// Both passes of a state of `version` into `into`; false (and `into` as it was) when
// the check pass refuses it.
bool load_tuner(const std::vector<uint8_t>& bytes, uint32_t version, Tuner& into) {
    const Tuner before = into;
    StateReader check(bytes.data(), bytes.size(), StateReader::Pass::Check, version);
    Tuner scratch = into;
    scratch.serialize(check);
    EXPECT_TRUE(scratch == before) << "the check pass stored a field";
    if (!check.complete()) return false;
    StateReader apply(bytes.data(), bytes.size(), StateReader::Pass::Apply, version);
    into.serialize(apply);
    return apply.complete();
}

// What a machine holds before a state is loaded: nothing like any default.
Tuner running_tuner() { return Tuner{0x7777, 6, false, 5, {9, 9, 9}}; }

TEST(SerializerVersions, EachOlderVersionLoadsWithTheDefaultsOfWhatItLacked) {
    struct Case {
        const char* what;
        uint32_t version;
        std::vector<uint8_t> bytes;
        Tuner expected;
    };
    const std::array<uint16_t, 3> default_taps = {kTapBefore3, kTapBefore3, kTapBefore3};
    const Case cases[] = {
        {"version 1", 1, save_any(TunerV1{0x1234, true, true}),
         Tuner{0x1234, kChannelBefore2, true, kBiasBefore2, default_taps}},
        {"version 2", 2, save_any(TunerV2{0x1234, 5, true, true, -8}), Tuner{0x1234, 5, true, -8, default_taps}},
        {"version 3", 3, save_any(Tuner{0x1234, 7, true, 7, {1, 2, 3}}), Tuner{0x1234, 7, true, 7, {1, 2, 3}}},
        {"the newest layout", kNewestLayout, save_any(Tuner{0x4321, 1, false, 0, {4, 5, 6}}),
         Tuner{0x4321, 1, false, 0, {4, 5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tuner loaded = running_tuner();
        ASSERT_TRUE(load_tuner(c.bytes, c.version, loaded));
        EXPECT_TRUE(loaded == c.expected);
        // Saved again it is a state of today, and comes back as it is.
        const std::vector<uint8_t> again = save_any(loaded);
        Tuner reloaded = running_tuner();
        ASSERT_TRUE(load_tuner(again, 3, reloaded));
        EXPECT_TRUE(reloaded == loaded);
    }
}

// Told an older version, the writer writes what that version's program wrote.
TEST(SerializerVersions, AWriterToldAnOlderVersionWritesItsLayout) {
    const Tuner now{0x1234, 5, true, -8, {1, 2, 3}};
    EXPECT_EQ(save_any(now, 1), save_any(TunerV1{0x1234, false, true}));
    EXPECT_EQ(save_any(now, 2), save_any(TunerV2{0x1234, 5, false, true, -8}));
    EXPECT_EQ(save_any(now, 3), save_any(now));
}

// A state read as a version it is not, or with a bad value in a field that was
// removed since, is refused like any other that does not fit.
TEST(SerializerVersions, AStateReadAsAnotherVersionOrWithABadRemovedFieldIsRefused) {
    const std::vector<uint8_t> v1 = save_any(TunerV1{0x1234, true, true});
    const std::vector<uint8_t> v2 = save_any(TunerV2{0x1234, 5, true, true, -8});
    std::vector<uint8_t> bad_boost = v1;
    bad_boost[2] = 2;  // the boost flag, a bool
    struct Case {
        const char* what;
        const std::vector<uint8_t>& bytes;
        uint32_t version;
    } cases[] = {
        {"version 1 read as 2", v1, 2}, {"version 1 read as 3", v1, 3},        {"version 2 read as 1", v2, 1},
        {"version 2 read as 3", v2, 3}, {"a removed bool of 2", bad_boost, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tuner target = running_tuner();
        EXPECT_FALSE(load_tuner(c.bytes, c.version, target));
        EXPECT_TRUE(target == running_tuner());
    }
}

// A vector removed in version 2: an older state's vector is skipped whatever its
// length within its bound, one longer is refused, and a writer told version 1
// writes an empty one.
struct RecorderV1 {
    uint16_t before = 0;
    std::vector<uint16_t> samples;
    uint16_t after = 0;
    template <class S>
    void serialize(S& s) {
        s.io(before);
        s.io_vector(samples, 4);
        s.io(after);
    }
};
struct Recorder {
    uint16_t before = 0;
    uint16_t after = 0;
    template <class S>
    void serialize(S& s) {
        s.io(before);
        s.removed_vector(std::vector<uint16_t>{}, 4, Until{2});
        s.io(after);
    }
    bool operator==(const Recorder&) const = default;
};

TEST(SerializerVersions, ARemovedVectorIsSkippedWithinItsBound) {
    struct Case {
        std::vector<uint16_t> samples;
        bool loads;
    };
    const Case cases[] = {{{}, true}, {{1, 2, 3}, true}, {{1, 2, 3, 4}, true}, {{1, 2, 3, 4, 5}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples.size());
        const std::vector<uint8_t> v1 = save_any(RecorderV1{0x1111, c.samples, 0x2222});
        for (auto pass : {StateReader::Pass::Check, StateReader::Pass::Apply}) {
            Recorder loaded{7, 7};
            StateReader r(v1.data(), v1.size(), pass, 1);
            loaded.serialize(r);
            EXPECT_EQ(r.complete(), c.loads);
            if (c.loads && pass == StateReader::Pass::Apply) {
                EXPECT_TRUE(loaded == (Recorder{0x1111, 0x2222}));
            }
        }
    }
    EXPECT_EQ(save_any(Recorder{0x1111, 0x2222}, 1), save_any(RecorderV1{0x1111, {}, 0x2222}));
    EXPECT_EQ(save_any(Recorder{0x1111, 0x2222}).size(), 4u);
}

// A default outside the field's bound would put a value no state may hold into the
// machine: such a state is refused instead.
template <uint8_t kDefault>
struct AddedIndex {
    uint8_t index = 0;
    template <class S>
    void serialize(S& s) {
        s.io(index, uint8_t(3), Since{2}, kDefault);
    }
};
template <int8_t kDefault>
struct AddedOffset {
    int8_t offset = 0;
    template <class S>
    void serialize(S& s) {
        s.io_range(offset, -1, 1, Since{2}, kDefault);
    }
};

// Whether a version-1 state, which held none of the record's fields, loads.
template <class T>
bool loads_from_version_1(T record) {
    const std::vector<uint8_t> none;
    StateReader r(none.data(), none.size(), StateReader::Pass::Check, 1);
    record.serialize(r);
    return r.complete();
}

TEST(SerializerVersions, ADefaultOutsideItsBoundIsRefused) {
    EXPECT_TRUE(loads_from_version_1(AddedIndex<3>{}));
    EXPECT_FALSE(loads_from_version_1(AddedIndex<4>{}));
    EXPECT_TRUE(loads_from_version_1(AddedOffset<1>{}));
    EXPECT_FALSE(loads_from_version_1(AddedOffset<2>{}));
    EXPECT_FALSE(loads_from_version_1(AddedOffset<-2>{}));
}

}  // namespace
}  // namespace mivoda
