// The whole-machine test fixture: a Machine on a RecordingHost, a fresh program
// directory, and the machine's stores allocated. Device-specific resets stay with
// each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "machine/machine.h"
#include "support/test_support.h"

namespace mivoda::test {

class MachineFixture {
public:
    // `display` stands in for the recording host's display (a test that captures
    // what is presented); the rest of the host is the recorder.
    explicit MachineFixture(HostDisplay* display = nullptr)
        : host{rec, rec, rec, rec, display ? *display : static_cast<HostDisplay&>(rec), rec, rec, rec, rec, rec} {
        rebuild();
    }
    virtual ~MachineFixture() = default;
    MachineFixture(const MachineFixture&) = delete;
    MachineFixture& operator=(const MachineFixture&) = delete;

    // A new machine on the same host and directory (what a restart finds), with
    // its stores allocated.
    void rebuild() {
        m.reset();
        m = std::make_unique<Machine>(host, dir.path());
        EXPECT_TRUE(m->bus.allocate_stores());
    }

    RecordingHost rec;
    Host host;
    TempDir dir;
    std::unique_ptr<Machine> m;
};

// The same for TEST_F: a fixture's own SetUp runs with the machine built.
class MachineTest : public ::testing::Test, public MachineFixture {
protected:
    explicit MachineTest(HostDisplay* display = nullptr) : MachineFixture(display) {}
};

}  // namespace mivoda::test
