// The I/O controller (E9C000): the level-1 concentrator for the floppy controller,
// the floppy drives and the hard disk, with their enable bits and vector base.
#pragma once

#include <array>
#include <cstdint>

#include "core/cpu_context.h"

namespace mivoda {

class Irq;

class Ioc {
public:
    // Status byte bits.
    static constexpr uint8_t kFdcRequest = 0x80;
    static constexpr uint8_t kHddRequest = 0x10;
    static constexpr uint8_t kHddEnable = 0x08;
    static constexpr uint8_t kFdcEnable = 0x04;
    static constexpr uint8_t kDriveEnable = 0x02;

    static constexpr int kIrqLevel = 1;

    explicit Ioc(Irq& irq) : irq_(irq) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    uint8_t status() const { return status_; }
    uint8_t vector_base() const { return vector_base_; }

    // Level-1 sources.
    void fdc_interrupt();      // end of a floppy controller command
    void fdc_clear_request();  // the controller's status read clears its request
    void drive_event();        // floppy inserted or ejected
    void hdd_interrupt();      // SASI

    // The acknowledge routines of the three sources (floppy controller, drives, hard
    // disk), for the save state's list of routines.
    std::array<IrqAck, 3> ack_routines() {
        return {IrqAck{&Ioc::fdc_ack, this}, IrqAck{&Ioc::drive_ack, this}, IrqAck{&Ioc::hdd_ack, this}};
    }

    template <class S>
    void serialize(S& s) {
        s.io(status_);
        s.io(vector_base_);
    }

private:
    static int fdc_ack(void* self, int level);
    static int drive_ack(void* self, int level);
    static int hdd_ack(void* self, int level);
    // Vector offsets from the vector base.
    enum : int { kVectorFdc = 0, kVectorDrive = 1, kVectorHdd = 2 };
    int acknowledge(int level, int offset);

    Irq& irq_;
    uint8_t status_ = 0;
    uint8_t vector_base_ = 0;
};

}  // namespace mivoda
