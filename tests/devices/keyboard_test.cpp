// The keyboard: the built-in key table and "keyconf.dat", the key queue and its
// delivery through the MFP's UDR and RSR, the JoyKey image and the key names.
#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

constexpr uint32_t kRsr = 0xE8802B;
constexpr uint32_t kUdr = 0xE8802F;
constexpr uint32_t kIera = 0xE88007;
constexpr uint32_t kImra = 0xE88013;
constexpr uint32_t kIpra = 0xE8800B;
constexpr uint8_t kReceiveFullBit = 0x10;  // channel 12 in the A registers
// RSR bit 7 reads as set while the key queue is empty and clear while bytes wait, so a guest can
// poll it without taking an interrupt.
constexpr uint8_t kRsrQueueEmpty = 0x80;

// Index of an extended key in the table's second half. The same virtual key can have a different
// code there: 0x0D alone is the main ENTER (0x1D), ext(0x0D) the keypad's (0x4E).
constexpr size_t ext(uint8_t vk) { return kExtendedKeyOffset + vk; }

class KeyboardTest : public test::MachineTest {
protected:
    void SetUp() override { m->mfp.reset(); }
    Keyboard& kb() { return m->keyboard; }
    uint8_t read_udr() { return m->bus.read8(kUdr); }
    uint8_t read_rsr() { return m->bus.read8(kRsr); }
    // Delivers and reads until the queue is empty; the bytes the guest got.
    std::vector<uint8_t> drain() {
        // The read in each turn is what lets the loop end: it marks the byte as taken, and without
        // it the next key_deliver() would keep the old byte and leave the queue as it is. A byte
        // delivered before the call but not yet read comes out first.
        std::vector<uint8_t> got;
        while (!kb().queue().empty()) {
            kb().key_deliver();
            got.push_back(read_udr());
        }
        return got;
    }
};

TEST_F(KeyboardTest, PressAndReleaseReachTheGuestOneDeliveryAtATime) {
    // Channel 12 becomes the only one enabled and unmasked in the A registers, so the receive
    // request can reach level 6.
    m->bus.write8(kIera, kReceiveFullBit);
    m->bus.write8(kImra, kReceiveFullBit);
    EXPECT_EQ(read_rsr() & kRsrQueueEmpty, kRsrQueueEmpty);
    kb().key_down('A', false);
    kb().key_up('A', false);
    // A press queues the key's code and a release the same code with bit 7 set: 0x1E, then 0x9E
    // for A.
    EXPECT_EQ(kb().queue().size(), 2u);
    EXPECT_EQ(read_rsr() & kRsrQueueEmpty, 0) << "RSR bit 7 clear while bytes wait";

    kb().key_deliver();
    EXPECT_EQ(m->bus.read8(kIpra) & kReceiveFullBit, kReceiveFullBit) << "receive buffer full requested";
    EXPECT_TRUE(m->irq.pending(6));
    // Not read yet: the next delivery keeps the byte where it is.
    kb().key_deliver();
    // The release code is still queued because the press code has not been read. Overwriting the
    // buffer here would lose a key stroke.
    EXPECT_EQ(kb().queue().size(), 1u);
    EXPECT_EQ(read_udr(), 0x1E);
    EXPECT_EQ(read_rsr() & kRsrQueueEmpty, 0);
    kb().key_deliver();
    EXPECT_EQ(read_udr(), 0x9E);
    EXPECT_EQ(read_rsr() & kRsrQueueEmpty, kRsrQueueEmpty);
}

TEST_F(KeyboardTest, AnIdlePollingGuestReadsZero) {
    kb().key_down('A', false);
    kb().key_deliver();
    // An empty queue is not enough to be idle: the only byte has left it, but the guest has yet to
    // read it.
    EXPECT_FALSE(kb().idle());
    EXPECT_EQ(read_udr(), 0x1E);
    EXPECT_TRUE(kb().idle());
    // The byte stays readable until the next delivery finds nothing to send.
    EXPECT_EQ(read_udr(), 0x1E);
    // With nothing queued and the last byte already read, a delivery clears the receive byte. A
    // guest that polls UDR would otherwise go on seeing the key's code.
    kb().key_deliver();
    EXPECT_EQ(read_udr(), 0x00);
}

TEST_F(KeyboardTest, AnUnreadByteIsNotOverwrittenByAnEmptyDelivery) {
    kb().key_down('S', false);
    kb().key_deliver();  // handed over, not read
    kb().key_deliver();  // queue empty, byte still waiting
    EXPECT_EQ(read_udr(), 0x1F);
}

TEST_F(KeyboardTest, AFullQueueDropsKeysUntilTheGuestReads) {
    // The queue holds 127 bytes, so the last 73 of these 200 presses are dropped and the oldest
    // ones are kept.
    for (int i = 0; i < 200; ++i) kb().key_down('Q', false);
    EXPECT_EQ(kb().queue().size(), 127u);
    EXPECT_TRUE(kb().queue().full());
    kb().key_up('Q', false);  // dropped: no room
    // The delivery takes one byte out of the queue, leaving 126 and one free place.
    kb().key_deliver();
    EXPECT_EQ(read_udr(), 0x11);
    kb().key_up('Q', false);  // now there is room for one
    const std::vector<uint8_t> rest = drain();
    // These are the 126 presses left after the first read, plus the release that took the freed
    // place. The release dropped earlier never shows up, so 0x91 (0x11 with bit 7) appears once,
    // at the end.
    ASSERT_EQ(rest.size(), 127u);
    for (size_t i = 0; i + 1 < rest.size(); ++i) EXPECT_EQ(rest[i], 0x11) << i;
    EXPECT_EQ(rest.back(), 0x91);
}

TEST_F(KeyboardTest, EveryHostKeyQueuesExactlyWhatTheTableSays) {
    // The live table, including unmapped keys and both halves.
    for (size_t i = 0; i < kKeyMapSize; ++i) m->key_map[i] = uint8_t((i * 37 + 11) & 0x7F);
    // The fill formula masks its codes to seven bits, leaving bit 7 free for the release flag. M
    // would get 77 * 37 + 11 = 2860, masked to 0x2C; the zero makes it a key without a code.
    m->key_map['M'] = 0;
    for (int extended = 0; extended < 2; ++extended) {
        for (int vk = 0; vk < 256; ++vk) {
            const uint8_t code = m->key_map[size_t(vk) + (extended ? kExtendedKeyOffset : 0)];
            kb().key_down(uint8_t(vk), extended);
            kb().key_up(uint8_t(vk), extended);
            // An entry of 0 means the key types nothing: neither the press nor the release may
            // queue a byte.
            const std::vector<uint8_t> want =
                code ? std::vector<uint8_t>{code, uint8_t(code | 0x80)} : std::vector<uint8_t>{};
            // Draining after each key keeps the comparison to that key's own bytes and the queue
            // far from full.
            ASSERT_EQ(drain(), want) << "vk " << vk << " extended " << extended;
        }
    }
}

// The built-in table, as listed for the machine, with every other entry 0.
std::map<size_t, uint8_t> expected_builtin() {
    // Only mapped keys are entered. An index missing from the map stands for an entry that must be
    // 0.
    std::map<size_t, uint8_t> t;
    // The digit row runs from 1 to 9, codes 0x02 to 0x0A, with 0 after the 9 at 0x0B, so 0 needs
    // its own line.
    for (int d = 1; d <= 9; ++d) t['0' + d] = uint8_t(0x01 + d);
    t['0'] = 0x0B;
    const std::pair<char, uint8_t> letters[] = {
        {'A', 0x1E}, {'B', 0x2E}, {'C', 0x2C}, {'D', 0x20}, {'E', 0x13}, {'F', 0x21}, {'G', 0x22},
        {'H', 0x23}, {'I', 0x18}, {'J', 0x24}, {'K', 0x25}, {'L', 0x26}, {'M', 0x30}, {'N', 0x2F},
        {'O', 0x19}, {'P', 0x1A}, {'Q', 0x11}, {'R', 0x14}, {'S', 0x1F}, {'T', 0x15}, {'U', 0x17},
        {'V', 0x2D}, {'W', 0x12}, {'X', 0x2B}, {'Y', 0x16}, {'Z', 0x2A}};
    for (auto [c, code] : letters) t[size_t(c)] = code;
    // Virtual keys 0x70 to 0x79 are F1 to F10, with consecutive codes 0x63 to 0x6C.
    for (int f = 0; f < 10; ++f) t[0x70 + f] = uint8_t(0x63 + f);
    // Indexed by digit. The codes follow the keypad's rows from the top, 7 8 9, then 4 5 6, then 1
    // 2 3, so they do not rise with the digit.
    const uint8_t numpad[] = {0x4F, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x43, 0x44, 0x45};
    for (int n = 0; n < 10; ++n) t[0x60 + n] = numpad[n];
    t[0x6A] = 0x41;
    t[0x6B] = 0x46;
    t[0x6D] = 0x42;
    t[0x6E] = 0x51;
    t[0x6F] = 0x40;
    // The arrows, 0x25 to 0x28, are listed only with ext(), so their plain entries are expected to
    // be 0.
    const std::pair<size_t, uint8_t> others[] = {
        {0x08, 0x0F}, {0x09, 0x10}, {0x0D, 0x1D},      {ext(0x0D), 0x4E}, {0x10, 0x70},      {0x11, 0x71},
        {0x12, 0x55}, {0x13, 0x61}, {0x14, 0x5D},      {0x1B, 0x01},      {0x1D, 0x56},      {0x20, 0x35},
        {0x21, 0x38}, {0x22, 0x39}, {0x23, 0x3A},      {0x24, 0x36},      {0x2D, 0x5E},      {0x2E, 0x37},
        {0xBA, 0x28}, {0xBB, 0x27}, {0xBC, 0x31},      {0xBD, 0x0C},      {0xBE, 0x32},      {0xBF, 0x33},
        {0xC0, 0x1B}, {0xDB, 0x1C}, {0xDC, 0x0E},      {0xDD, 0x29},      {0xDE, 0x0D},      {0xE2, 0x34},
        {0xE5, 0x72}, {0xF2, 0x73}, {ext(0x25), 0x3B}, {ext(0x26), 0x3C}, {ext(0x27), 0x3D}, {ext(0x28), 0x3E}};
    for (auto [i, code] : others) t[i] = code;
    return t;
}

TEST(KeyMap, BuiltInTable) {
    const std::map<size_t, uint8_t> want = expected_builtin();
    const KeyMapTable table = default_key_map();
    for (size_t i = 0; i < kKeyMapSize; ++i) {
        const auto it = want.find(i);
        // Looking up every index also catches entries that are mapped but should not be, which a
        // walk over the expected map would miss.
        EXPECT_EQ(table[i], it == want.end() ? 0 : it->second) << "index 0x" << std::hex << i;
    }
    // A machine starts with it.
    test::MachineFixture fx;
    EXPECT_EQ(fx.m->key_map, table);
}

// "keyconf.dat" of any length: the bytes it has replace the table's first entries,
// the rest stays built in; the file written back always has the whole table.
TEST(KeyMap, KeyconfFilesOfAnyLength) {
    const KeyMapTable builtin = default_key_map();
    // The fixed seed gives the same file contents on every run, so a failing length can be
    // reproduced.
    std::mt19937 rng(7);
    // An empty file must leave the whole table built in, and the surplus bytes of a file longer
    // than the table must have no effect.
    for (size_t length :
         {size_t(0), size_t(1), size_t(100), size_t(256), size_t(511), size_t(512), size_t(513), size_t(70000)}) {
        SCOPED_TRACE(length);
        test::MachineFixture fx;
        std::vector<uint8_t> bytes(length);
        // Setting bit 0 makes each byte nonzero, which matters because a table of nothing but
        // zeros is replaced by the built-in one.
        for (uint8_t& b : bytes) b = uint8_t(rng() | 1);  // never all zero
        test::write_file(fx.dir / "keyconf.dat", bytes);
        Machine& m = *fx.m;
        m.load_configuration();
        for (size_t i = 0; i < kKeyMapSize; ++i)
            ASSERT_EQ(m.key_map[i], i < length ? bytes[i] : builtin[i]) << "entry " << i;
        // Keys in any entry reach the queue without trouble.
        for (int vk = 0; vk < 256; ++vk) {
            // Odd virtual keys go through the extended half and even ones through the normal half.
            m.keyboard.key_down(uint8_t(vk), vk & 1);
            while (!m.keyboard.queue().empty()) {
                m.keyboard.key_deliver();
                // Stands in for the guest's read of UDR. While a byte is waiting, key_deliver()
                // takes nothing from the queue and this loop would not end.
                m.mfp.byte_waiting = false;
            }
        }
    }
}

TEST(KeyMap, HalfAFileReplacesOnlyTheNormalKeys) {
    test::MachineFixture fx;
    std::vector<uint8_t> bytes(256, 0);
    bytes['A'] = 0x2A;  // A types Z
    test::write_file(fx.dir / "keyconf.dat", bytes);
    Machine& m = *fx.m;
    m.load_configuration();
    EXPECT_EQ(m.key_map['A'], 0x2A);
    // A zero in the file is a value like any other: it unmaps the key and does not mean "keep the
    // built-in code".
    EXPECT_EQ(m.key_map['Z'], 0);           // the file cleared it
    EXPECT_EQ(m.key_map[ext(0x0D)], 0x4E);  // extended keys stay built in
    EXPECT_EQ(m.key_map[ext(0x26)], 0x3C);
}

// An entry of 0 types nothing, so taking such a file literally would leave a keyboard without a
// single working key.
TEST(KeyMap, ATableOfNothingButZerosGivesWayToTheBuiltInOne) {
    test::MachineFixture fx;
    test::write_file(fx.dir / "keyconf.dat", std::vector<uint8_t>(kKeyMapSize, 0));
    Machine& m = *fx.m;
    m.load_configuration();
    EXPECT_EQ(m.key_map, default_key_map());
}

// One sequence of key events, played in order, and the complete JoyKey image expected after the
// last of them.
struct JoyKeyCase {
    const char* what;
    bool reverse;
    std::vector<std::pair<uint8_t, bool>> keys;  // vk, down
    uint8_t want;
};

TEST_F(KeyboardTest, JoyKeyFollowsArrowsAndTriggers) {
    // A direction pressed while its opposite is held is ignored. In the fourth case LEFT sets its
    // bit, the first RIGHT is ignored, releasing LEFT clears the bit, and only the second RIGHT
    // sets kJoyRight. The reverse setting swaps the triggers of X and Z.
    const JoyKeyCase cases[] = {
        {"up", false, {{Vk::UP, true}}, Keyboard::kJoyUp},
        {"down then up: down wins", false, {{Vk::DOWN, true}, {Vk::UP, true}}, Keyboard::kJoyDown},
        {"right while left held stays clear", false, {{Vk::LEFT, true}, {Vk::RIGHT, true}}, Keyboard::kJoyLeft},
        {"left released, right pressed again",
         false,
         {{Vk::LEFT, true}, {Vk::RIGHT, true}, {Vk::LEFT, false}, {Vk::RIGHT, true}},
         Keyboard::kJoyRight},
        {"X is trigger A", false, {{'X', true}}, Keyboard::kJoyTriggerA},
        {"Z is trigger B", false, {{'Z', true}}, Keyboard::kJoyTriggerB},
        {"reversed: X is trigger B", true, {{'X', true}}, Keyboard::kJoyTriggerB},
        {"reversed: Z is trigger A", true, {{'Z', true}}, Keyboard::kJoyTriggerA},
        {"release clears", false, {{Vk::UP, true}, {'X', true}, {Vk::UP, false}, {'X', false}}, 0},
        {"reversed release clears", true, {{'Z', true}, {'Z', false}}, 0},
        {"other keys do nothing", false, {{'A', true}, {Vk::RETURN, true}}, 0},
        {"all four kinds",
         false,
         {{Vk::DOWN, true}, {Vk::RIGHT, true}, {'X', true}, {'Z', true}},
         Keyboard::kJoyDown | Keyboard::kJoyRight | Keyboard::kJoyTriggerA | Keyboard::kJoyTriggerB},
    };
    for (const JoyKeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        m->settings.JoyKeyReverse = c.reverse;
        // Some cases end with keys still down, and their bits would otherwise carry over into the
        // next case.
        kb().joy_key_state = 0;
        for (auto [vk, down] : c.keys) {
            // The extended flag does not matter.
            if (down)
                kb().key_down(vk, vk == Vk::UP);
            else
                kb().key_up(vk, vk == Vk::UP);
        }
        EXPECT_EQ(kb().joy_key_state, c.want);
        // The same events also queue key codes; they are removed so that they do not pile up from
        // case to case.
        drain();
    }
}

TEST_F(KeyboardTest, JoyKeyIsTrackedWhateverTheSetting) {
    m->settings.JoyKey = false;
    // The extended flag matters for the typed code, though not for the JoyKey bit: the built-in
    // table maps LEFT to 0x3B only in its extended half.
    kb().key_down(Vk::LEFT, true);
    EXPECT_EQ(kb().joy_key_state, Keyboard::kJoyLeft);
    EXPECT_EQ(drain(), std::vector<uint8_t>{0x3B}) << "and the key still types";
}

// Converts a name to UTF-8 for comparison. Failures come back as marker texts that equal no
// expected name, so they show up as a mismatch instead of passing unnoticed.
std::string from_shift_jis(const char* bytes, size_t length) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == iconv_t(-1)) return "<no iconv>";
    std::string in(bytes, length), out(length * 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t left = in.size(), room = out.size();
    // iconv() advances both pointers and counts down `left` and `room`, so afterwards `room` is
    // the unused part of `out`. For "ESC" that is 9 of 12 bytes, and the resize keeps 3.
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    // Closed before the result is checked, so the failing path releases the descriptor too.
    iconv_close(cd);
    if (r == size_t(-1)) return "<not Shift-JIS>";
    out.resize(out.size() - room);
    return out;
}

TEST(kKeyNames, NamesByCodeInShiftJis) {
    std::map<int, std::string> want = {
        {0x01, "ESC"},       {0x0C, "-"},         {0x0D, "^"},         {0x0E, "\\"},        {0x0F, "BS"},
        {0x10, "TAB"},       {0x1B, "@"},         {0x1C, "["},         {0x1D, "ENTER"},     {0x27, ";"},
        {0x28, ":"},         {0x29, "]"},         {0x31, ","},         {0x32, "."},         {0x33, "/"},
        {0x34, "_"},         {0x36, "HOME"},      {0x37, "DEL"},       {0x38, "ROLL UP"},   {0x39, "ROLL DOWN"},
        {0x3A, "UNDO"},      {0x3B, "←"},         {0x3C, "↑"},         {0x3D, "→"},         {0x3E, "↓"},
        {0x3F, "CLR"},       {0x40, "/(10キー)"}, {0x41, "*(10キー)"}, {0x42, "-(10キー)"}, {0x43, "7(10キー)"},
        {0x44, "8(10キー)"}, {0x45, "9(10キー)"}, {0x46, "+(10キー)"}, {0x47, "4(10キー)"}, {0x48, "5(10キー)"},
        {0x49, "6(10キー)"}, {0x4A, "=(10キー)"}, {0x4B, "1(10キー)"}, {0x4C, "2(10キー)"}, {0x4D, "3(10キー)"},
        {0x4E, "ENTER(10)"}, {0x4F, "0(10キー)"}, {0x50, ",(10キー)"}, {0x51, ".(10キー)"}, {0x52, "記号入力"},
        {0x53, "登録"},      {0x54, "HELP"},      {0x55, "XF1"},       {0x56, "XF2"},       {0x57, "XF3"},
        {0x58, "XF4"},       {0x59, "XF5"},       {0x5A, "かな"},      {0x5B, "ローマ字"},  {0x5C, "カナ入力"},
        {0x5D, "CAPS"},      {0x5E, "INS"},       {0x5F, "ひらがな"},  {0x60, "全角"},      {0x61, "BREAK"},
        {0x62, "COPY"},      {0x70, "SHIFT"},     {0x71, "CTRL"},      {0x72, "OPT.1"},     {0x73, "OPT.2"}};
    for (int d = 1; d <= 9; ++d) want[0x01 + d] = std::string(1, char('0' + d));
    want[0x0B] = "0";
    const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    // Codes rise by one along each letter row, so the first code is enough: P, the tenth key of
    // the top row, is 0x11 + 9 = 0x1A.
    const int row_start[] = {0x11, 0x1E, 0x2A};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i]; ++i) want[row_start[r] + i] = std::string(1, rows[r][i]);
    for (int f = 1; f <= 10; ++f) want[0x62 + f] = "F" + std::to_string(f);

    // Key codes have seven bits, since bit 7 marks a release, so 128 names cover them all.
    for (int code = 0; code < 128; ++code) {
        SCOPED_TRACE(code);
        const KeyName& slot = kKeyNames[size_t(code)];
        // A slot is nine bytes of name, padded with spaces, and a terminator. The longest names
        // fill it: "/(10キー)" takes exactly nine bytes in Shift-JIS, where each kana is two.
        ASSERT_EQ(slot[9], '\0');
        const std::string name(slot.data(), 9);
        // Trimming works on the raw bytes before conversion. The second byte of a Shift-JIS
        // character is never 0x20, so no character can be cut in half.
        const size_t end = name.find_last_not_of(' ');
        const std::string trimmed = end == std::string::npos ? "" : name.substr(0, end + 1);
        const auto it = want.find(code);
        // Codes without a key, and the space bar, are nine spaces.
        EXPECT_EQ(from_shift_jis(trimmed.data(), trimmed.size()), it == want.end() ? "" : it->second);
    }
}

}  // namespace
}  // namespace mivoda
