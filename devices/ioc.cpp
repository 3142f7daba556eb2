#include "devices/ioc.h"

#include "core/irq.h"

namespace mivoda {

void Ioc::reset() {
    status_ = 0;
    vector_base_ = 0;
}

uint8_t Ioc::read(uint32_t address) {
    switch (address & 0x1FFF) {
    case 0x0001: return status_;
    default: return 0xFF;
    }
}

void Ioc::write(uint32_t address, uint8_t value) {
    switch (address & 0x1FFF) {
    case 0x0001: status_ = uint8_t((status_ & 0xF0) | (value & 0x0F)); break;
    case 0x0003: vector_base_ = value & 0xFC; break;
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
