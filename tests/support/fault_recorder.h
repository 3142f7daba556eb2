// A CPU fault sink for the tests: every bus and address error the bus raises, in
// order, with the address it names.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "core/bus.h"

namespace mivoda::test {

struct Fault {
    enum Kind : char { kBusError = 'B', kAddressError = 'A' };
    Kind kind;
    uint32_t address;
    bool operator==(const Fault&) const = default;
};

// How GoogleTest shows a fault in a failure message: "bus error at E9C003".
inline void PrintTo(const Fault& f, std::ostream* os) {
    *os << (f.kind == Fault::kBusError ? "bus error" : "address error") << " at " << std::hex << std::uppercase
        << f.address << std::dec << std::nouppercase;
}

class FaultRecorder final : public CpuFaultSink {
public:
    std::vector<Fault> faults;
    void bus_error(uint32_t address) override { faults.push_back({Fault::kBusError, address}); }
    void address_error(uint32_t address) override { faults.push_back({Fault::kAddressError, address}); }
};

}  // namespace mivoda::test
