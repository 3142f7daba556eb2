// The machine's diagnostics log: reports are copied, kept in order, a repeat of the
// newest waiting one is counted with it, a full ring drops (and counts) the rest,
// long texts are cut between characters, and a report made while one is shown waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"

namespace mivoda {
namespace {

using Texts = std::vector<std::string>;

TEST(DiagnosticsLog, KeepsCopiesInOrderAndCollapsesRepeatsOfTheNewest) {
    struct Case {
        const char* what;
        Texts reported;
        Texts shown;
        uint32_t repeats_of_first;  // counted with the oldest waiting report
    };
    const Case cases[] = {
        {"nothing", {}, {}, 0},
        {"in order", {"one", "two", "three"}, {"one", "two", "three"}, 0},
        {"a repeat of the newest is counted", {"same", "same", "same"}, {"same"}, 2},
        {"an earlier text comes back later", {"a", "b", "a"}, {"a", "b", "a"}, 0},
        {"an empty text is a report too", {"", "x"}, {"", "x"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiagnosticsLog log;
        for (const std::string& text : c.reported) {
            std::string temporary = text;  // gone before the log is read
            log.report(temporary);
            temporary.assign(temporary.size(), '#');
        }
        ASSERT_EQ(log.waiting(), c.shown.size());
        if (!c.shown.empty()) {
            EXPECT_EQ(log.entry(0).repeats, c.repeats_of_first);
        }
        EXPECT_EQ(log.take(), c.shown);
        EXPECT_EQ(log.waiting(), 0u);
        EXPECT_EQ(log.take(), Texts{});
    }
}

TEST(DiagnosticsLog, AFullRingDropsAndCountsTheRest) {
    DiagnosticsLog log;
    Texts expected;
    for (size_t i = 0; i < DiagnosticsLog::kCapacity + 3; ++i) {
        const std::string text = "report " + std::to_string(i);
        log.report(text);
        if (i < DiagnosticsLog::kCapacity) expected.push_back(text);
    }
    EXPECT_EQ(log.waiting(), DiagnosticsLog::kCapacity);
    EXPECT_EQ(log.dropped(), 3u);
    EXPECT_EQ(log.take(), expected);
    // Emptied, the ring takes reports again, wrapping around its end.
    for (const char* text : {"after 1", "after 2"}) log.report(text);
    EXPECT_EQ(log.take(), (Texts{"after 1", "after 2"}));
    log.clear();
    EXPECT_EQ(log.dropped(), 0u);
}

TEST(DiagnosticsLog, LongTextsAreCutBetweenCharacters) {
    const std::string kana = "\xE3\x81\x82";  // one three-byte character
    struct Case {
        std::string text;
        size_t kept;
    };
    const size_t max = DiagnosticsLog::kTextMax;
    const Case cases[] = {
        {std::string(max, 'a'), max},
        {std::string(max + 10, 'a'), max},
        {std::string(max - 1, 'a') + kana, max - 1},  // the character would not fit whole
        {std::string(max - 3, 'a') + kana, max},      // it just fits
        {std::string(max - 2, 'a') + kana + "b", max - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        DiagnosticsLog log;
        log.report(c.text);
        const Texts shown = log.take();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.text.substr(0, c.kept));
    }
}

TEST(DiagnosticsLog, AReportMadeWhileOneIsShownWaitsForTheNextCall) {
    DiagnosticsLog log;
    for (const char* text : {"first", "second"}) log.report(text);
    Texts shown;
    log.drain([&](std::string_view text) {
        shown.emplace_back(text);
        // Showing may run the event loop, and something may report meanwhile: after
        // "first" was taken out, the ring has room for all but one of these.
        if (text == "first")
            for (size_t i = 0; i < DiagnosticsLog::kCapacity; ++i) log.report("meanwhile " + std::to_string(i));
    });
    EXPECT_EQ(shown, (Texts{"first", "second"}));
    Texts meanwhile;
    for (size_t i = 0; i + 1 < DiagnosticsLog::kCapacity; ++i) meanwhile.push_back("meanwhile " + std::to_string(i));
    EXPECT_EQ(log.take(), meanwhile);
    EXPECT_EQ(log.dropped(), 1u);
}

}  // namespace
}  // namespace mivoda
