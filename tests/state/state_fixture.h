// Started machines for the save state tests: the busy test program as the IPL ROM
// (every part of the machine at work), a blank character ROM, and helpers that put
// the parts the program leaves alone into a state of their own, as a guest would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/save_state.h"
#include "support/test_support.h"

namespace mivoda::test {

class StateFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kFdcData = 0xE94003;
    static constexpr uint32_t kFdcDriveSelect = 0xE94007;
    static constexpr uint32_t kSasiStatus = 0xE96003;
    static constexpr uint32_t kSasiData = 0xE96001;
    static constexpr uint32_t kSasiSelect = 0xE96007;
    static constexpr uint32_t kSasiReset = 0xE96005;
    static constexpr uint32_t kIocEnable = 0xE9C001;
    static constexpr uint32_t kIocVector = 0xE9C003;
    static constexpr uint32_t kSysPortContrast = 0xE8E001;
    static constexpr uint32_t kSysPortSramEnable = 0xE8E00D;
    static constexpr uint32_t kSram = 0xED0000;
    static constexpr uint32_t kPpiPortC = 0xE9A005;
    static constexpr uint32_t kAdpcmCommand = 0xE92001;
    static constexpr uint32_t kAdpcmData = 0xE92003;
    static constexpr uint32_t kWinDrvPort = 0xE9F000;
    static constexpr uint32_t kGuestRecords = 0x30000;  // above what the busy program uses

    void SetUp() override {
        std::filesystem::copy_file(test_program("ipl_busy"), dir / "iplrom.dat");
        write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
        std::filesystem::create_directory(dir / "host");
        write_text(dir / "host" / "README.TXT", "a host file\r\n");
    }

    // A started machine on the recording host, its clock on emulated time.
    std::unique_ptr<Machine> started() {
        auto m = std::make_unique<Machine>(host, dir.path());
        m->load_configuration();
        m->settings.WinDrvDir[0] = (dir / "host").string();
        m->settings.FrameRate = 1;  // every frame composed
        EXPECT_TRUE(m->start());
        m->rtc.start_at(LocalTime{2024, 1, 2, 2, 3, 4, 5});
        return m;
    }

    // Frames with the recording host's ring played out after each, as a card would.
    void frames(Machine& m, int n) {
        for (int i = 0; i < n; ++i) {
            m.main_loop_frame();
            rec.ring.discard();
        }
    }

    static void write(Machine& m, uint32_t address, uint8_t value) { m.bus.access_write(address, value); }
    // Bytes to memory from `address` on.
    static void write_bytes(Machine& m, uint32_t address, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) write(m, address + uint32_t(i), bytes[i]);
    }
    // Bytes one after the other to the register at `address`.
    static void write_register(Machine& m, uint32_t address, const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) write(m, address, b);
    }

    // Everything the busy program does not touch, put into a state of its own: a
    // floppy read under way, a SASI command half sent, keys queued, a mouse packet
    // waiting, port C, a MIDI message half sent, ADPCM playing, a host file open and
    // a search going on, interrupts pending with their routines, the system port,
    // the I/O controller and SRAM.
    void busy_everywhere(Machine& m) {
        const std::filesystem::path floppy = dir / "disk.xdf";
        if (!std::filesystem::exists(floppy)) {
            ASSERT_TRUE(create_blank_image(floppy.c_str()));
        }
        ASSERT_TRUE(m.floppy_drives.insert(0, floppy.string(), false, ImageType::Raw));
        frames(m, FloppyDrives::kInsertionFrames + 1);
        write(m, kFdcDriveSelect, 0x80);  // drive 0 for access
        write(m, kFdcData, 0x0F);         // SEEK drive 0 to cylinder 5
        write(m, kFdcData, 0x00);
        write(m, kFdcData, 0x05);
        write_register(m, kFdcData, {0x46, 0x00, 0x05, 0x00, 0x02, 0x03, 0x08, 0x1B, 0xFF});  // READ DATA, left running

        const std::filesystem::path hdd = dir / "hdd.hdf";
        write_file(hdd, std::vector<uint8_t>(Sasi::kSectorSize * 8, 0x5A));
        m.sasi.images[0] = hdd.string();
        write(m, kSasiSelect, 0x01);
        write(m, kSasiStatus, 0x00);
        write_register(m, kSasiData, {Sasi::kRead6, 0x00, 0x01});  // half a READ(6)

        for (char key = 'A'; key <= 'P'; ++key) m.keyboard.key_down(uint8_t(key), false);

        write_register(m, Scc::kChannelBCommand, {0x03, Scc::kWr3RxEnable});
        write_register(m, Scc::kChannelBCommand, {0x01, Scc::kWr1RxIntAllChars});
        write_register(m, Scc::kChannelBCommand, {0x05, Scc::kWr5Rts});  // a packet waits
        write_register(m, Scc::kChannelBCommand, {0x02});                // a pointer half set

        write(m, kPpiPortC, 0x05);

        write_register(m, Midi::kR01, {Midi::kGroupControl});
        write(m, Midi::kR04, 0x60);  // vector base
        write(m, Midi::kR06, Midi::kIerGeneralTimer);
        write(m, Midi::kR01, Midi::kGroupTimer);
        write(m, Midi::kR04, 0x40);  // general timer
        write(m, Midi::kR05, Midi::kTimerReload);
        write(m, Midi::kR01, Midi::kGroupTransmit);
        write_register(m, Midi::kR06, {0xF0, 0x41, 0x10});  // a system exclusive begun

        write(m, kAdpcmCommand, Adpcm::kCmdStart);
        write_register(m, kAdpcmData, {0x17, 0x88, 0x3C});

        windrv_open_and_search(m);

        write(m, kIocVector, 0x40);
        write(m, kIocEnable, Ioc::kFdcEnable | Ioc::kDriveEnable);
        m.ioc.drive_event();
        write(m, kSysPortContrast, 0x0A);
        write(m, kSysPortSramEnable, SysPort::kSramUnlock);
        write_bytes(m, kSram + 0x100, {0x12, 0x34, 0x56});
        write(m, kSysPortSramEnable, 0x00);
        m.rtc.start_at(LocalTime{2031, 12, 31, 3, 23, 59, 30});
    }

    // The guest writes one sector to floppy drive `drive` (C 0, H 0, R 1) by WRITE
    // DATA, as far as the controller lets it; the seven result bytes.
    static std::vector<uint8_t> guest_floppy_write(Machine& m, int drive, uint8_t fill = 0xA5) {
        write(m, kFdcDriveSelect, uint8_t(0x80 | drive));
        write_register(m, kFdcData, {0x45, uint8_t(drive), 0, 0, 1, 3, 8, 0x1B, 0xFF});
        if (m.fdc.dma_request()) {
            for (int i = 0; i < 1024; ++i) write(m, kFdcData, fill);
            m.fdc.terminal_count();
        }
        std::vector<uint8_t> results;
        for (int i = 0; i < 7; ++i) results.push_back(m.bus.access_read(kFdcData));
        return results;
    }
    // The guest writes `blocks` sectors from `sector` on to SASI device `id` by
    // WRITE(6), as far as the bus lets it; the status byte.
    static uint8_t guest_disk_write(Machine& m, int id, uint32_t sector, uint8_t blocks, uint8_t fill = 0x5A) {
        write(m, kSasiReset, 0);
        write(m, kSasiSelect, uint8_t(1u << id));
        write(m, kSasiStatus, 0);
        write_register(m, kSasiData,
                       {Sasi::kWrite6, uint8_t(sector >> 16 & 0x1F), uint8_t(sector >> 8), uint8_t(sector), blocks, 0});
        for (int i = 0; i < blocks * int(Sasi::kSectorSize) && m.sasi.phase == Sasi::kData; ++i)
            write(m, kSasiData, fill);
        if (m.sasi.phase != Sasi::kStatus) return 0xFF;
        const uint8_t status = m.bus.access_read(kSasiData);
        m.bus.access_read(kSasiData);  // the message byte
        return status;
    }

    // A request to the host file bridge as Human68k's driver sends one.
    void windrv_request(Machine& m, uint8_t code, uint8_t byte13, uint32_t op1, uint32_t op2, uint32_t op3) {
        const uint32_t request = kGuestRecords;
        for (uint32_t i = 0; i < WinDrv::kRequestSize; ++i) write(m, request + i, 0);
        write(m, request + 2, code);
        write(m, request + WinDrv::kReqByte, byte13);
        m.bus.write32(request + WinDrv::kReqOperand1, op1);
        m.bus.write32(request + WinDrv::kReqOperand2, op2);
        m.bus.write32(request + WinDrv::kReqOperand3, op3);
        const uint32_t a5 = m.cpu.ctx.a[5], d0 = m.cpu.ctx.d[0];
        m.cpu.ctx.a[5] = request;
        m.cpu.ctx.d[0] = code;
        write(m, kWinDrvPort, 0);
        m.cpu.ctx.a[5] = a5;
        m.cpu.ctx.d[0] = d0;
    }
    void put_name(Machine& m, uint32_t at, const std::string& base, const std::string& ext) {
        std::vector<uint8_t> record(NameRecord::kSize, 0);
        record[NameRecord::kDrive] = 2;
        record[NameRecord::kPath] = NameRecord::kSeparator;
        for (size_t i = 0; i < 8; ++i) record[NameRecord::kName1 + i] = uint8_t(i < base.size() ? base[i] : ' ');
        for (size_t i = 0; i < 3; ++i) record[NameRecord::kExt + i] = uint8_t(i < ext.size() ? ext[i] : ' ');
        write_bytes(m, at, record);
    }
    void windrv_open_and_search(Machine& m) {
        const uint32_t name = kGuestRecords + 0x100, fcb = kGuestRecords + 0x200, find = kGuestRecords + 0x300;
        windrv_request(m, WinDrv::kInitialise, 0, 0, 0, 2);
        put_name(m, name, "README", "TXT");
        for (uint32_t i = 0; i < 96; ++i) write(m, fcb + i, 0);
        windrv_request(m, WinDrv::kOpen, 0, name, 0, fcb);
        put_name(m, name, "????????", "???");
        windrv_request(m, WinDrv::kFindFirst, WinDrv::kAttrArchive, name, find, 0);
    }

    // What the guest reads from every device's registers, read as the guest reads
    // them (side effects and all): the data ports, status and counters included.
    static std::vector<uint8_t> register_sweep(Machine& m) {
        const struct {
            uint32_t first, last, step;
        } ranges[] = {
            {0xE80000, 0xE8002F, 1}, {0xE80481, 0xE80481, 1},                           // CRTC
            {0xE82400, 0xE82601, 1},                                                    // video controller registers
            {0xE84000, 0xE840FF, 1},                                                    // DMAC
            {0xE88001, 0xE8802F, 2},                                                    // MFP, UDR last
            {0xE8A001, 0xE8A01F, 2},                                                    // RTC
            {0xE8E001, 0xE8E00F, 2},                                                    // system port
            {0xE90003, 0xE90003, 1},                                                    // OPM status
            {0xE92001, 0xE92001, 1},                                                    // ADPCM status
            {0xE94001, 0xE94005, 2}, {0xE94003, 0xE94003, 1},                           // FDC, data twice more
            {0xE94003, 0xE94003, 1}, {0xE96003, 0xE96003, 1}, {0xE96001, 0xE96001, 1},  // SASI
            {0xE98001, 0xE98007, 2}, {0xE98003, 0xE98003, 1},                           // SCC, channel B data again,
            {0xE98001, 0xE98001, 1},                                                    // then whether more is waiting
            {0xE9A001, 0xE9A007, 2},                                                    // PPI
            {0xE9C001, 0xE9C003, 2},                                                    // I/O controller
            {0xEAFA01, 0xEAFA0F, 2},                                                    // MIDI
            {0xEB0800, 0xEB0811, 1},                                                    // sprite control
            {0xECC010, 0xECC011, 1}, {0xECC021, 0xECC021, 1},                           // Mercury unit
        };
        std::vector<uint8_t> values;
        for (const auto& r : ranges)
            for (uint32_t a = r.first; a <= r.last; a += r.step) values.push_back(m.bus.access_read(a));
        return values;
    }

    RecordingHost rec;
    Host host = rec.host();
    TempDir dir;
};

}  // namespace mivoda::test
