// The picture's size at 1x, with square pixels or the machine's monitor shape, and
// where it goes in an area at each scale.
#include <gtest/gtest.h>

#include <array>

#include "frontend/common/window_layout.h"

namespace mivoda {
namespace {

// Checks the two steps that size and place the picture. base_picture() gives the size at 1x,
// either the content's own or widened or heightened to the monitor's shape, and place_picture()
// centres that size in an area at a chosen scale. Missing content or a missing area gives an empty
// result instead of a division by zero.
TEST(PictureLayout, BaseSizeKeepsOrGivesTheMonitorShape) {
    // The wanted shape is shown_w * aspect / shown_h. For 768x512 at 8/9 that is 4:3, so the
    // height grows to 768 * 3 / 4 = 576; for 512x512 at 4/3 the width grows to 682.67, rounded to
    // 683.
    struct Case {
        const char* name;
        int content_w, content_h, shown_w, shown_h;
        double aspect;
        bool monitor;
        PictureSize expected;
    } cases[] = {
        {"square pixels", 768, 512, 768, 512, 8.0 / 9.0, false, {768, 512}},
        {"768x512 on the monitor", 768, 512, 768, 512, 8.0 / 9.0, true, {768, 576}},
        {"512x512 on the monitor", 512, 512, 512, 512, 4.0 / 3.0, true, {683, 512}},
        {"256x240 doubled", 512, 480, 256, 240, 5.0 / 4.0, true, {640, 480}},
        {"256x240 stretched to 768x512", 768, 512, 256, 240, 5.0 / 4.0, true, {768, 576}},
        {"no content yet", 0, 0, 768, 512, 8.0 / 9.0, true, {0, 0}},
        {"nothing shown", 768, 512, 0, 0, 8.0 / 9.0, true, {768, 512}},
        {"no aspect", 768, 512, 768, 512, 0.0, true, {768, 512}},
    };
    for (const Case& c : cases) {
        const PictureSize got = base_picture(c.content_w, c.content_h, c.shown_w, c.shown_h, c.aspect, c.monitor);
        EXPECT_EQ((std::array<int, 2>{got.w, got.h}), (std::array<int, 2>{c.expected.w, c.expected.h})) << c.name;
    }
}

TEST(PictureLayout, PlacedAtTheScaleThatFitsOrFitted) {
    // A whole scale that does not fit steps down: 256x240 in 800x600 would be 1024x960 at 4x and
    // 768x720 at 3x, so 2x is used, at x = (800 - 512) / 2 = 144. When even 1x is too large the
    // picture shrinks: 768x512 in 400x300 becomes 400x267.
    struct Case {
        const char* name;
        int area_w, area_h;
        PictureSize base;
        int scale;
        Rect expected;
    } cases[] = {
        {"1x in its own size", 768, 512, {768, 512}, 1, {0, 0, 768, 512}},
        {"2x, centred", 800, 600, {256, 240}, 2, {144, 60, 512, 480}},
        {"4x does not fit: 2x", 800, 600, {256, 240}, 4, {144, 60, 512, 480}},
        {"3x in a larger area stays 3x", 1920, 1080, {256, 256}, 3, {576, 156, 768, 768}},
        {"1x does not fit: shrunk", 400, 300, {768, 512}, 1, {0, 16, 400, 267}},
        {"fitted to the height", 1920, 1080, {256, 240}, kScaleFit, {384, 0, 1152, 1080}},
        {"fitted to the width", 640, 1000, {320, 200}, kScaleFit, {0, 300, 640, 400}},
        {"an unknown scale is 1x", 1000, 1000, {300, 200}, 9, {350, 400, 300, 200}},
        {"no area", 0, 600, {256, 240}, 1, {0, 0, 0, 0}},
        {"no picture", 800, 600, {0, 0}, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rect r = place_picture(c.area_w, c.area_h, c.base, c.scale);
        EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.w, r.h}),
                  (std::array<int, 4>{c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
            << c.name;
    }
}

TEST(PictureLayout, ScalesOutsideTheMenusCountAsOne) {
    for (int s : {-1, 5, 100}) EXPECT_EQ(valid_scale(s), 1) << s;
    // kScaleFit is a valid choice beside 1 to 4 and must come back unchanged.
    for (int s : {kScaleFit, 1, 2, 3, 4}) EXPECT_EQ(valid_scale(s), s);
}

}  // namespace
}  // namespace mivoda
