// Scripted typing: texts into key strokes, and their pace into the keyboard.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/machine_control.h"
#include "devices/keyboard.h"
#include "frontend/common/typed_text.h"
#include "support/machine_fixture.h"

namespace mivoda {
namespace {

// Checks the two halves of scripted typing: parse_typed_text() turns a text into key strokes or
// refuses it with an error, and KeyTyper feeds those strokes to the keyboard through a
// MachineControl. The small builders here spell out expected strokes, the last field of each being
// true for a press and false for a release. The typer tests play the guest by hand: key_deliver()
// moves a queued byte to the MFP, and clearing byte_waiting stands for the guest reading it.
KeyStroke down(uint8_t vk) { return {vk, false, true}; }
KeyStroke up(uint8_t vk) { return {vk, false, false}; }

std::vector<KeyStroke> tap(uint8_t vk) { return {down(vk), up(vk)}; }
// Shift goes down before the key and comes up after it, so it is held for both of the key's
// strokes.
std::vector<KeyStroke> shifted(uint8_t vk) { return {down(Vk::SHIFT), down(vk), up(vk), up(Vk::SHIFT)}; }

std::vector<KeyStroke> join(std::initializer_list<std::vector<KeyStroke>> parts) {
    std::vector<KeyStroke> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(TypedText, TextsBecomeStrokes) {
    // "Ab" gives six strokes: Shift down, A down, A up, Shift up, B down, B up. Shift is released
    // before the unshifted letter begins.
    struct Case {
        const char* what;
        std::string text;
        std::vector<KeyStroke> want;
    } cases[] = {
        {"nothing", "", {}},
        {"lower case", "ab", join({tap('A'), tap('B')})},
        {"upper case holds Shift", "Ab", join({shifted('A'), tap('B')})},
        {"shifted symbols", "!_", join({shifted('1'), shifted(Vk::OEM_102)})},
        {"newline and \\n are Return", "\n\\n", join({tap(Vk::RETURN), tap(Vk::RETURN)})},
        {"tab and \\t are Tab", "\t\\t", join({tap(Vk::TAB), tap(Vk::TAB)})},
        {"\\e is Escape", "\\e", tap(Vk::ESCAPE)},
        {"\\\\ is a backslash", "A:\\\\X", join({shifted('A'), tap(Vk::OEM_1), tap(Vk::OEM_5), shifted('X')})},
        {"space", " ", tap(Vk::SPACE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<KeyStroke> got;
        std::string error;
        ASSERT_TRUE(parse_typed_text(c.text, got, error)) << error;
        EXPECT_EQ(got, c.want);
    }
}

TEST(TypedText, WhatTheLayoutCannotTypeIsRefused) {
    // mentions is text the error must contain, so that it names the offending input. For a
    // character of several bytes that is its first byte, as 0xC3 in the last letter of the
    // accented word. The text with a zero byte is given its length, as it would otherwise end at
    // the zero.
    struct Case {
        std::string text;
        const char* mentions;
    } cases[] = {
        {"ab\\x", "\\x"}, {"\\", "backslash"}, {"ok\\", "backslash"},   {std::string("a\x01"), "0x01"},
        {"\r", "0x0D"},   {"\x7F", "0x7F"},    {"caf\xC3\xA9", "0xC3"}, {std::string("a\0b", 3), "0x00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<KeyStroke> got;
        std::string error;
        EXPECT_FALSE(parse_typed_text(c.text, got, error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

class KeyTyperTest : public test::MachineTest {};

TEST_F(KeyTyperTest, OneStrokePerFrameOnceTheGuestHasReadTheLast) {
    std::vector<KeyStroke> strokes;
    std::string error;
    ASSERT_TRUE(parse_typed_text("aB", strokes, error));
    // The second argument is the first frame in which the typer may type.
    KeyTyper typer(strokes, 10);
    Keyboard& kb = m->keyboard;
    MachineControl control(*m);

    typer.before_frame(9, control);
    EXPECT_TRUE(kb.queue().empty()) << "not before its frame";
    typer.before_frame(10, control);
    EXPECT_EQ(kb.queue().size(), 1u);
    typer.before_frame(11, control);
    EXPECT_EQ(kb.queue().size(), 1u) << "one at a time";
    kb.key_deliver();
    typer.before_frame(12, control);
    EXPECT_TRUE(kb.queue().empty()) << "the guest has not read the last byte";
    EXPECT_EQ(m->mfp.receive_byte, 0x1E);

    // A guest reading every frame: the rest come one per frame, in order.
    std::vector<uint8_t> got{0x1E};
    m->mfp.byte_waiting = false;
    long frame = 13;
    while (!typer.done()) {
        typer.before_frame(frame++, control);
        kb.key_deliver();
        ASSERT_TRUE(m->mfp.byte_waiting);
        got.push_back(m->mfp.receive_byte);
        m->mfp.byte_waiting = false;
        // Ends the loop with a failure if the typer keeps sending and is never done.
        ASSERT_LT(frame, 100);
    }
    // "aB" makes six strokes, and here each release is its press plus 0x80: 0x1E and 0x9E, then
    // 0x70 around 0x2E and 0xAE, then 0xF0.
    EXPECT_EQ(got, (std::vector<uint8_t>{0x1E, 0x9E, 0x70, 0x2E, 0xAE, 0xF0}));
    // The first of the six bytes was sent earlier, so five remain for frames 13 to 17 and frame
    // ends at 18.
    EXPECT_EQ(frame, 13 + 5);
}

TEST_F(KeyTyperTest, KeysTheTableDoesNotMapAreSkippedWithoutStalling) {
    m->key_map['A'] = 0;
    std::vector<KeyStroke> strokes;
    std::string error;
    ASSERT_TRUE(parse_typed_text("ab", strokes, error));
    KeyTyper typer(strokes, 0);
    MachineControl control(*m);
    // Four strokes get four frames, so a skipped stroke may use up its own frame but no more. The
    // last byte delivered is then the release of B.
    for (long f = 0; f < 4; ++f) {
        typer.before_frame(f, control);
        m->keyboard.key_deliver();
        m->mfp.byte_waiting = false;
    }
    EXPECT_TRUE(typer.done());
    EXPECT_EQ(m->mfp.receive_byte, 0xAE);
}

}  // namespace
}  // namespace mivoda
