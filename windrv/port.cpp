#include "windrv/port.h"

#include "core/machine.h"

namespace mivoda {

void WinDrv::reset() {}

uint8_t WinDrv::read(uint32_t address) {
    if ((address & 0x1FFF) >= 0x1000) return 'W';
    machine_.bus.status = kBusReadFault;  // the lower half of the page is not decoded
    return 0;
}

void WinDrv::write(uint32_t address, uint8_t value) {
    if ((address & 0x1FFF) >= 0x1000) {
        execute(value);
        return;
    }
    machine_.bus.status = kBusWriteFault;
}

void WinDrv::execute(uint8_t command) {}

}  // namespace mivoda
