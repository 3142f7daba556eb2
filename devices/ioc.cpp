#include "devices/ioc.h"

#include "core/bus.h"
#include "core/irq.h"

namespace mivoda {

namespace {

// Offsets of the two registers within the page (E9C001 and E9C003).
constexpr uint32_t kInterruptStatus = 0x0001;
constexpr uint32_t kInterruptVector = 0x0003;
// The status register's enable bits are the ones a write sets; the request bits
// above them follow the sources.
constexpr uint8_t kStatusWritable = 0x0F;
// The vector register keeps the low two bits clear: the acknowledge adds the
// source (floppy controller, drives, hard disk) there.
constexpr uint8_t kVectorBaseBits = 0xFC;

}  // namespace

void Ioc::reset() {
    status_ = 0;
    vector_base_ = 0;
}

uint8_t Ioc::read(uint32_t address) {
    switch (address & Bus::kPageMask) {
    case kInterruptStatus: return status_;
    default: return 0xFF;
    }
}

void Ioc::write(uint32_t address, uint8_t value) {
    switch (address & Bus::kPageMask) {
    case kInterruptStatus: status_ = uint8_t((status_ & ~kStatusWritable) | (value & kStatusWritable)); break;
    case kInterruptVector: vector_base_ = value & kVectorBaseBits; break;
    default: break;
    }
}

int Ioc::acknowledge(int level, int offset) {
    irq_.clear(level);
    return vector_base_ + offset;
}

int Ioc::fdc_ack(void* self, int level) { return static_cast<Ioc*>(self)->acknowledge(level, kVectorFdc); }
int Ioc::drive_ack(void* self, int level) { return static_cast<Ioc*>(self)->acknowledge(level, kVectorDrive); }
int Ioc::hdd_ack(void* self, int level) { return static_cast<Ioc*>(self)->acknowledge(level, kVectorHdd); }

void Ioc::fdc_interrupt() {
    status_ |= kFdcRequest;
    if (status_ & kFdcEnable) irq_.raise(kIrqLevel, IrqAck{&Ioc::fdc_ack, this});
}

void Ioc::fdc_clear_request() { status_ &= uint8_t(~kFdcRequest); }

void Ioc::drive_event() {
    if (status_ & kDriveEnable) irq_.raise(kIrqLevel, IrqAck{&Ioc::drive_ack, this});
}

void Ioc::hdd_interrupt() {
    // The request bit stays set until the next reset.
    status_ |= kHddRequest;
    if (status_ & kHddEnable) irq_.raise(kIrqLevel, IrqAck{&Ioc::hdd_ack, this});
}

}  // namespace mivoda
