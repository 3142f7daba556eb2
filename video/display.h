// Presentation of the back buffer on the host: window content size from the screen
// geometry and the stretch mode, the start-up picture, and the per-frame present.
#pragma once

#include <array>
#include <cstdint>

#include "core/host.h"

namespace mivoda {

class Compositor;
class Crtc;
class Palette;
struct Settings;

class Display {
public:
    // The host shows at most the central 768 x 512 of the emulated screen.
    static constexpr int kMaxContentWidth = 768;
    static constexpr int kMaxContentHeight = 512;
    // The start-up picture covers the bottom-right corner of a 768 x 512 screen.
    static constexpr int kStartupPictureWidth = 64;
    static constexpr int kStartupPictureHeight = 88;
    static constexpr int kStartupPictureX = 720;
    static constexpr int kStartupPictureY = 440;
    static constexpr int kStartupPictureFrames = 20;

    // Presents the compositor's back buffer on the host display at the CRTC's screen
    // size and the stretch mode of the settings; the palette converts colours to
    // the host's pixel format.
    Display(HostDisplay& host, Palette& palette, Compositor& compositor, const Crtc& crtc, const Settings& settings);

    // Creates the host presentation and hands its pixel format to the palette, so
    // every colour is converted to what the host shows. False when the host fails.
    bool init();
    void release();

    void relayout();
    void present();
    void clear_startup_picture();
    // The main loop's hook after every emulated frame: counts the start-up picture
    // down and takes it away when the count reaches 0.
    void count_startup_picture_frame();

    // The part of the back buffer a present shows: screen_width x screen_height at
    // (16, 16), cut to its central 768 x 512 and to what the compositor writes.
    Rect source_rect() const;
    // How wide one pixel of the emulated screen is against its height on the
    // machine's own monitor, from the CRTC's line length (R00), its line rate and
    // how many scanlines each raster takes; 1 while the timing makes no sense.
    double pixel_aspect() const;

    int window_content_w = 0;
    int window_content_h = 0;
    uint16_t presented_frames = 0;  // counted by present, read and zeroed by the speed display
    // Frames the start-up picture is still shown; set when the configuration is loaded.
    int startup_picture_frames = 0;

private:
    HostDisplay& host_;
    Palette& palette_;
    Compositor& compositor_;
    const Crtc& crtc_;
    const Settings& settings_;
    // GRBI colours, converted through the palette's colour table when pasted.
    std::array<uint16_t, kStartupPictureWidth * kStartupPictureHeight> startup_picture_{};
};

}  // namespace mivoda
