// The recent-image menus' folder text: cut in the middle, by characters, never
// inside one.
#include <gtest/gtest.h>

#include "frontend/common/recent_images.h"

namespace mivoda {
namespace {

TEST(RecentImageFolder, LongTextsLoseTheirMiddle) {
    struct Case {
        const char* text;
        size_t max;
        const char* expected;
    } cases[] = {
        {"/home/user/disks", 40, "/home/user/disks"},  // fits: as it is
        {"abcdefghij", 10, "abcdefghij"},              // exactly the limit
        {"abcdefghij", 9, "abcd\u2026ghij"},           // one too long
        {"abcdefghij", 6, "ab\u2026hij"},              // the end keeps the odd character
        {"abcdefghij", 1, "\u2026"},
        {"abcdefghij", 0, ""},
        // Two- and three-byte characters count as one each and stay whole.
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 5, "\u00e9\u00e9\u2026\u00e9\u00e9"},
        {"/\u30c7\u30a3\u30b9\u30af/\u30b2\u30fc\u30e0/\u4fdd\u5b58", 7, "/\u30c7\u30a3\u2026/\u4fdd\u5b58"},
    };
    for (const Case& c : cases) EXPECT_EQ(shorten_middle(c.text, c.max), c.expected) << c.text << " " << c.max;
}

TEST(RecentImageFolder, IsTheDirectoryOfThePath) {
    EXPECT_EQ(recent_image_folder("/home/user/disks/game.xdf", 40), "/home/user/disks");
    EXPECT_EQ(recent_image_folder("/game.xdf", 40), "/");
    EXPECT_EQ(recent_image_folder("game.xdf", 40), "");
    EXPECT_EQ(recent_image_folder("/very/long/path/to/the/folder/of/disks/game.xdf", 20), "/very/lon\u2026r/of/disks");
}

}  // namespace
}  // namespace mivoda
