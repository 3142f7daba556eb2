// Presentation of the back buffer on the host: window content size from the screen
// geometry and the stretch mode, the start-up picture, and the per-frame present.
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Display {
public:
    explicit Display(Machine& machine) : machine_(machine) {}

    void relayout_display();
    void present();
    void clear_startup_picture();

    int WindowContentW = 0;
    int WindowContentH = 0;
    uint16_t presented_frames = 0;  // counted by present, read and zeroed by the speed display

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
