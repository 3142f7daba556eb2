// A machine with its stores and the sound devices reset, driven through the bus as
// a guest would: the ADPCM's and the Mercury unit's registers, the PPI's port C and
// the DMA channels that feed them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda::test {

class SoundFixture : public MachineTest {
protected:
    static constexpr uint32_t kPpiPortC = 0xE9A005;
    static constexpr uint32_t kPpiControl = 0xE9A007;
    static constexpr uint32_t kDmacBase = 0xE84000;
    static constexpr uint32_t kChannelSize = 0x40;
    static constexpr int kAdpcmChannel = Dmac::kChannelAdpcm;
    static constexpr int kMercuryChannel = Dmac::kChannelGeneral;
    // Channel register offsets.
    static constexpr uint32_t kCSR = 0x00, kDCR = 0x04, kOCR = 0x05, kSCR = 0x06, kCCR = 0x07, kMTC = 0x0A, kMAR = 0x0C,
                              kDAR = 0x14;
    static constexpr uint8_t kDcr16Bit = Dmac::kDcrDPS;
    static constexpr uint8_t kOcrWords = 0x10;
    static constexpr uint8_t kScrMemoryUp = 0x04;
    // Device time of one 64 us scanline, in 100 ns units.
    static constexpr uint32_t kLine = 640;
    static constexpr uint64_t kSecond = 10000000;
    // Main memory where the tests put the sample data.
    static constexpr uint32_t kSamples = 0x10000;

    void SetUp() override { build(44100); }

    // A fresh machine whose sound chips run at `output_rate`, both at volume 16.
    void build(uint32_t output_rate) {
        rebuild();
        m->ppi.reset();
        m->dmac.reset();
        m->adpcm.reset(output_rate);
        m->mercury.reset(output_rate);
        m->adpcm.set_volume(16);
        m->mercury.set_volume(16);
    }

    void write(uint32_t address, uint8_t value) { m->bus.access_write(address, value); }
    uint8_t read(uint32_t address) { return m->bus.access_read(address); }
    void write16(uint32_t address, uint16_t value) {
        write(address, uint8_t(value >> 8));
        write(address + 1, uint8_t(value));
    }
    void write32(uint32_t address, uint32_t value) {
        write16(address, uint16_t(value >> 16));
        write16(address + 2, uint16_t(value));
    }
    void memory(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) write(at + uint32_t(i), bytes[i]);
    }

    void port_c(uint8_t value) { write(kPpiPortC, value); }
    // The OPM's CT1 output (register 1B bit 7), written as a guest does.
    void opm_ct1(bool on) {
        write(io_map::kOpm.first + Opm::kAddressPort, Opm::Reg::CT_W);
        write(io_map::kOpm.first + Opm::kDataPort, on ? Opm::kCt1 : 0);
    }

    uint32_t channel_register(int c, uint32_t offset) const { return kDmacBase + uint32_t(c) * kChannelSize + offset; }
    // Memory at `from` to `port`, `count` units, counting up in memory.
    void start_dma(int c, uint32_t from, uint16_t count, uint32_t port, bool words, uint8_t ccr_extra = 0) {
        write(channel_register(c, kCSR), 0xFF);
        write(channel_register(c, kDCR), words ? kDcr16Bit : 0);
        write(channel_register(c, kOCR), words ? kOcrWords : 0);
        write(channel_register(c, kSCR), kScrMemoryUp);
        write16(channel_register(c, kMTC), count);
        write32(channel_register(c, kMAR), from);
        write32(channel_register(c, kDAR), port);
        write(channel_register(c, kCCR), uint8_t(Dmac::kCcrSTR | ccr_extra));
    }
    uint16_t mtc(int c) const { return m->dmac.channel[size_t(c)].MTC; }

    // Emulated time t, a scanline at a time, ticking the sound chips as the
    // scheduler does.
    void run(uint64_t t) {
        for (uint64_t done = 0; done < t; done += kLine) {
            const auto line = uint32_t(t - done < kLine ? t - done : kLine);
            m->adpcm.tick(line);
            m->mercury.tick(line);
        }
    }

    std::vector<StereoFrame> adpcm_frames(uint32_t n) {
        std::vector<StereoFrame> out(n);
        m->adpcm.generate(out.data(), n);
        return out;
    }
    std::vector<StereoFrame> mercury_frames(uint32_t n) {
        std::vector<StereoFrame> out(n);
        m->mercury.generate(out.data(), n);
        return out;
    }
};

}  // namespace mivoda::test
