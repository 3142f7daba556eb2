// GDB on the machine itself: the server's target over the machine's debugger, with
// the debugger's test program (tests/programs/ipl_debug.S) as the IPL ROM. Its
// points become the debugger's breakpoints and watchpoints, its continue and step
// the debugger's, and the debugger's stops the replies GDB is given; last, a
// session of gdb-multiarch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/common/gdb_server.h"
#include "frontend/common/gdb_target.h"
#include "machine/machine.h"
#include "support/debug_program.h"
#include "support/gdb_session.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using gdb::PointType;

using namespace test::debug_program;

class GdbMachineTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        install(dir.path());
        m = std::make_unique<Machine>(host, dir.path());
        m->load_configuration();
        ASSERT_TRUE(m->start());
        target = std::make_unique<GdbMachineTarget>(m->debugger);
    }
    // The front end's loop: frames while the debugger lets the machine run, until
    // the target reports a stop.
    std::optional<gdb::Stop> run_until_stop(int frames = 20) {
        for (int i = 0; i < frames; ++i) {
            if (auto s = target->stopped()) return s;
            if (!m->debugger.paused()) m->run_frame();
        }
        return target->stopped();
    }

    test::RecordingHost rec;
    Host host{rec, rec, rec, rec, rec, rec, rec, rec, rec, rec};
    test::TempDir dir;
    std::unique_ptr<Machine> m;
    std::unique_ptr<GdbMachineTarget> target;
};

TEST_F(GdbMachineTargetTest, AnInterruptStopsTheMachineBeforeItsFirstInstruction) {
    target->interrupt();
    const auto stop = target->stopped();
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->signal, gdb::kSigInt);
    EXPECT_EQ(target->read_register(gdb::kPc), kStart);
    EXPECT_EQ(target->read_register(gdb::kSp), kStack);
    EXPECT_EQ(target->read_register(gdb::kPs), 0x2700u);
    EXPECT_FALSE(target->stopped().has_value()) << "one stop, one reply";
}

TEST_F(GdbMachineTargetTest, BreakpointsWatchpointsAndStepsBecomeTheDebuggers) {
    target->interrupt();
    ASSERT_TRUE(target->stopped());
    // A step: one instruction.
    target->resume(true);
    auto stop = run_until_stop();
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->reason, gdb::Stop::Reason::kSignal);
    EXPECT_EQ(stop->signal, gdb::kSigTrap);
    EXPECT_EQ(target->read_register(gdb::kPc), kStart + 4);
    // A software breakpoint.
    ASSERT_TRUE(target->insert_point(PointType::kSoftware, kTrap0, 2));
    target->resume(false);
    stop = run_until_stop();
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->reason, gdb::Stop::Reason::kBreakpoint);
    EXPECT_EQ(stop->point, PointType::kSoftware);
    EXPECT_EQ(target->read_register(gdb::kPc), kTrap0);
    ASSERT_TRUE(target->remove_point(PointType::kSoftware, kTrap0, 2));
    EXPECT_FALSE(target->remove_point(PointType::kSoftware, kTrap0, 2));
    // A write watchpoint on the second byte of the word the loop writes: the reply
    // names the byte watched.
    ASSERT_TRUE(target->insert_point(PointType::kWrite, kWord + 1, 1));
    target->resume(false);
    stop = run_until_stop();
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->reason, gdb::Stop::Reason::kWatchpoint);
    EXPECT_EQ(stop->point, PointType::kWrite);
    EXPECT_EQ(stop->address, kWord + 1);
    EXPECT_EQ(target->read_register(gdb::kPc), kGpipRead);
    // Registers and memory.
    target->write_register(3, 0xCAFEF00D);
    EXPECT_EQ(target->read_register(3), 0xCAFEF00Du);
    uint8_t b = 0;
    EXPECT_TRUE(target->read_memory(kLoop, b));
    EXPECT_EQ(b, 0x70);
    EXPECT_FALSE(target->read_memory(0x1000000 + kLoop, b)) << "beyond the 24-bit bus";
    EXPECT_FALSE(target->write_memory(kLoop, 0x4E)) << "the ROM";
    EXPECT_FALSE(target->insert_point(PointType::kRead, 0xFFFFFF, 2));
    // Detached, the machine runs on, and the points are gone with the target.
    target->detach();
    EXPECT_FALSE(m->debugger.paused());
    target.reset();
    m->run_frame();
    EXPECT_FALSE(m->debugger.engaged());
}

// gdb-multiarch against the machine: the reset's registers, ROM and RAM, a
// register written, a step, a breakpoint, a watchpoint on a word the program
// writes, detach.
TEST_F(GdbMachineTargetTest, GdbMultiarchDebugsTheMachine) {
    if (!test::gdb_available()) GTEST_SKIP() << "gdb-multiarch is not installed";
    GdbServer server(*target);
    std::string error;
    ASSERT_TRUE(server.listen({"127.0.0.1", 0}, error)) << error;
    m->debugger.pause();  // the machine waits for GDB before its first instruction
    const test::GdbResult r = test::run_gdb(
        {"set architecture m68k", "set endian big", "target remote " + server.address(),
         "printf \"reset pc=%x sp=%x\\n\", $pc, $sp", "x/2xh 0xfe0100", "set $d5 = 0x1234", "stepi",
         "printf \"step pc=%x d5=%x\\n\", $pc, $d5", "break *0xfe010a", "continue", "printf \"break pc=%x\\n\", $pc",
         "delete", "watch *(short *)0x3010", "continue", "printf \"watch pc=%x\\n\", $pc", "detach"},
        [&] {
            server.poll(1);
            if (!m->debugger.paused()) m->run_frame();
        });
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_NE(r.output.find("reset pc=fe0000 sp=2000"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("0x7001\t0x6100"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("step pc=fe0004 d5=1234"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("break pc=fe010a"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("watch pc=fe011c"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("atchpoint 2: *(short *)0x3010"), std::string::npos) << r.output;
    EXPECT_FALSE(m->debugger.paused());
}

}  // namespace
}  // namespace mivoda
