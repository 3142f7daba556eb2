// Interrupt arbitration and the I/O controller: presentation, parking the budget,
// acknowledge routines and the level-1 vectors.
#include <gtest/gtest.h>

#include <memory>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

int ack_vector_45(void*, int) { return 0x45; }

TEST(Irq, HighestPendingLevelIsPresentedWithItsRoutine) {
    CpuContext cpu;
    Irq irq(cpu);
    irq.raise(6, IrqAck{&ack_vector_45, nullptr});
    irq.raise(1);
    EXPECT_EQ(cpu.irq_level, 6u);
    EXPECT_EQ(cpu.irq_ack(6), 0x45);
    // The CPU takes level 6 through its routine; ours clears it like any routine must.
    irq.clear(6);
    EXPECT_EQ(cpu.irq_level, 1u);
    // Level 1 was raised without a routine: the default clears it and answers -1.
    EXPECT_EQ(cpu.irq_ack(1), -1);
    EXPECT_EQ(cpu.irq_level, 0u);
    EXPECT_FALSE(irq.pending(1));
}

TEST(Irq, PresentingParksTheBudgetWhateverItHolds) {
    struct Case {
        int32_t cycles;
        int32_t parked_after, cycles_after;
    };
    const Case cases[] = {{300, 300, 0}, {-7, -7, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        CpuContext cpu;
        Irq irq(cpu);
        cpu.cycles = c.cycles;
        irq.raise(3);
        EXPECT_EQ(cpu.parked_cycles, c.parked_after) << c.cycles;
        EXPECT_EQ(cpu.cycles, c.cycles_after) << c.cycles;
    }
}

TEST(Irq, ClearingTheLastLevelLeavesNothingPresented) {
    CpuContext cpu;
    Irq irq(cpu);
    irq.raise(4);
    cpu.cycles = 100;
    irq.clear(4);
    EXPECT_EQ(cpu.irq_level, 0u);
    EXPECT_EQ(cpu.cycles, 100);  // nothing new presented: the run is not cut
    irq.raise(2);
    irq.raise(5);
    irq.clear_all();
    EXPECT_FALSE(irq.pending(2));
    EXPECT_FALSE(irq.pending(5));
    irq.raise(0);  // level 0 is never raised
    EXPECT_FALSE(irq.pending(0));
}

class IocTest : public test::MachineTest {
protected:
    void SetUp() override { m->full_reset(); }
};

TEST_F(IocTest, RegistersAndUndecodedAddresses) {
    m->bus.write8(0xE9C003, 0x43);
    EXPECT_EQ(m->ioc.vector_base(), 0x40);
    EXPECT_EQ(m->bus.read8(0xE9C003), 0xFF);
    for (uint32_t a : {0xE9C000u, 0xE9C002u, 0xE9C005u, 0xE9DFFFu}) EXPECT_EQ(m->bus.read8(a), 0xFF) << std::hex << a;
    m->ioc.fdc_interrupt();  // sets bit 7 even with its enable clear
    m->bus.write8(0xE9C001, 0x0F);
    EXPECT_EQ(m->bus.read8(0xE9C001), 0x8F);
    m->bus.write8(0xE9C001, 0xF0);  // the request bits are not the guest's to write
    EXPECT_EQ(m->bus.read8(0xE9C001), 0x80);
}

TEST_F(IocTest, EachLevelOneSourceGetsItsVectorWhenEnabled) {
    struct Case {
        const char* source;
        uint8_t enable;
        void (Ioc::*raise)();
        bool raised;
        int vector;
    };
    const Case cases[] = {
        {"floppy controller", 0x04, &Ioc::fdc_interrupt, true, 0x40},
        {"floppy controller, disabled", 0x0B, &Ioc::fdc_interrupt, false, 0},
        {"drive event", 0x02, &Ioc::drive_event, true, 0x41},
        {"drive event, disabled", 0x0D, &Ioc::drive_event, false, 0},
        {"hard disk", 0x08, &Ioc::hdd_interrupt, true, 0x42},
        {"hard disk, disabled", 0x07, &Ioc::hdd_interrupt, false, 0},
    };
    for (const Case& c : cases) {
        m->full_reset();
        m->bus.write8(0xE9C003, 0x43);
        m->bus.write8(0xE9C001, c.enable);
        (m->ioc.*c.raise)();
        EXPECT_EQ(m->irq.pending(1), c.raised) << c.source;
        if (!c.raised) continue;
        EXPECT_EQ(m->cpu.ctx.irq_level, 1u) << c.source;
        EXPECT_EQ(m->cpu.ctx.irq_ack(1), c.vector) << c.source;
        EXPECT_FALSE(m->irq.pending(1)) << c.source;
    }
}

TEST_F(IocTest, HardDiskRequestStaysUntilReset) {
    m->ioc.hdd_interrupt();
    EXPECT_EQ(m->bus.read8(0xE9C001) & 0x10, 0x10);
    m->bus.write8(0xE9C001, 0x00);
    EXPECT_EQ(m->bus.read8(0xE9C001) & 0x10, 0x10);
    m->full_reset();
    EXPECT_EQ(m->bus.read8(0xE9C001), 0x00);
}

TEST_F(IocTest, TheLastSourceToRaiseLevelOneNamesTheVector) {
    m->bus.write8(0xE9C003, 0x80);
    m->bus.write8(0xE9C001, 0x0E);
    m->ioc.fdc_interrupt();
    m->ioc.hdd_interrupt();
    EXPECT_EQ(m->cpu.ctx.irq_ack(1), 0x82);
}

TEST_F(IocTest, RaisedBetweenLinesTheLeftoverIsDroppedButTheInterruptTaken) {
    // Main memory holds zero words (ORI.B #0,D0); the level-7 handler's address
    // (vector 31) points at a STOP-free loop of the same.
    m->bus.write32(31 * 4, 0x00004000);
    m->cpu.ctx.a[7] = 0x8000;
    m->cpu.ctx.cycles = -12;  // a line's overshoot
    m->irq.raise(7);
    EXPECT_EQ(m->cpu.ctx.parked_cycles, -12);
    m->run_frame();
    EXPECT_FALSE(m->irq.pending(7));
    // Taken once, at the start of the first line: one frame on the stack.
    EXPECT_EQ(m->bus.read16(0x7FFA), 0x2700);
    EXPECT_EQ(m->bus.read32(0x7FFC), 0x00000000u);  // where the CPU was: the reset PC
    EXPECT_EQ(m->cpu.ctx.a[7], 0x7FFAu);
}

}  // namespace
}  // namespace mivoda
