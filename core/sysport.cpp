/*
 * Reads yield 0 at any address, and no call changes state.
 */
#include "core/sysport.h"

#include "core/machine.h"

namespace mivoda {

void SysPort::reset() {}

uint8_t SysPort::read(uint32_t address) { return 0; }

void SysPort::write(uint32_t address, uint8_t value) {}

}  // namespace mivoda
