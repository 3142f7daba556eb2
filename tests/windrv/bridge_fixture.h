// A bridge on a test machine's bus with its own CPU registers, settings and host drives,
// and helpers that lay out guest records the way Human68k hands them over and send
// requests through the port.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"
#include "windrv/port.h"

namespace mivoda::test {

// Lets a test send requests to a WinDrv bridge as the guest would and read the answers from guest
// memory. Records are laid down with poke() or put_name(); request() then fills the request block
// and the CPU registers, triggers the port and picks up the long result. The file helpers build on
// request() and share a few fixed addresses, so a later call can overwrite the records of an
// earlier one. Removable media is just a set of directory strings, so a test decides the answer
// without asking the host.
class FakeDrives final : public HostDrives {
public:
    std::set<std::string> removable;
    bool on_removable_media(const std::string& directory) override { return removable.count(directory) != 0; }
};

class Bridge : public MachineTest {
protected:
    // Where the guest records live.
    static constexpr uint32_t kRequest = 0x1000;
    static constexpr uint32_t kName = 0x2000;
    // The open, create and list helpers write their name at kName, so a second name needed in the
    // same request has to live here.
    static constexpr uint32_t kNewName = 0x2100;
    static constexpr uint32_t kFcb = 0x3000;
    static constexpr uint32_t kFind = 0x4000;
    static constexpr uint32_t kBuffer = 0x10000;
    static constexpr uint32_t kPort = 0xE9F000;
    static constexpr uint8_t kGuestDrive = 4;  // E:

    Bridge() {
        // The directory exists and slot 0 names it before the bridge is built and reset.
        std::filesystem::create_directory(root());
        settings.WinDrvDir[0] = root().string();
        bridge = std::make_unique<WinDrv>(m->bus, cpu, settings, drives, rec);
        bridge->reset();
    }

    std::filesystem::path root() const { return dir / "root"; }
    Bus& bus() { return m->bus; }

    void poke(uint32_t at, std::string_view bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) bus().write8(at + uint32_t(i), uint8_t(bytes[i]));
    }
    // Returns exactly n bytes, zeros included; cutting at a terminator is left to the caller.
    std::string peek(uint32_t at, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += char(bus().read8(at + uint32_t(i)));
        return s;
    }
    void poke32(uint32_t at, uint32_t v) { bus().write32(at, v); }
    uint32_t peek32(uint32_t at) { return bus().read32(at); }
    uint16_t peek16(uint32_t at) { return bus().read16(at); }

    // A name record: `path` with '\' between directories ("\\" is the root, "\\SUB\\"
    // a directory), then the name split into its 8 + 10 bytes and the extension.
    void put_name(uint32_t at, std::string_view path, std::string_view base, std::string_view ext,
                  uint8_t drive = kGuestDrive) {
        std::string record(NameRecord::kSize, '\0');
        record[NameRecord::kDrive] = char(drive);
        // Stopping one byte short of the field keeps a zero from the cleared record as terminator,
        // even when the path is too long and gets cut.
        for (size_t i = 0; i < path.size() && i < NameRecord::kPathSize - 1; ++i)
            record[NameRecord::kPath + i] = path[i] == '\\' ? char(NameRecord::kSeparator) : path[i];
        for (size_t i = 0; i < 8; ++i) record[NameRecord::kName1 + i] = i < base.size() ? base[i] : ' ';
        for (size_t i = 0; i < 3; ++i) record[NameRecord::kExt + i] = i < ext.size() ? ext[i] : ' ';
        // The second part is padded with zeros, unlike the space-padded first part and extension.
        // "LONGFILENAME" becomes "LONGFILE" and then "NAME" with six zeros; characters past the
        // 18th are dropped.
        for (size_t i = 0; i < 10; ++i) record[NameRecord::kName2 + i] = 8 + i < base.size() ? base[8 + i] : '\0';
        poke(at, record);
    }

    // One request through the port; returns the long result at +18.
    int32_t request(uint8_t code, uint8_t byte13 = 0, uint32_t op1 = 0, uint32_t op2 = 0, uint32_t op3 = 0,
                    uint8_t unit = 0) {
        // Clears what the previous request left, including its result.
        poke(kRequest, std::string(WinDrv::kRequestSize, '\0'));
        bus().write8(kRequest + WinDrv::kReqUnit, unit);
        bus().write8(kRequest + 2, code);
        bus().write8(kRequest + WinDrv::kReqByte, byte13);
        poke32(kRequest + WinDrv::kReqOperand1, op1);
        poke32(kRequest + WinDrv::kReqOperand2, op2);
        poke32(kRequest + WinDrv::kReqOperand3, op3);
        // The bridge finds the request through A5, and the code goes into D0 as well as into the
        // record, so both must be set before the port write.
        cpu.a[5] = kRequest;
        cpu.d[0] = code;
        bridge->write(kPort, 0);
        // The result shares its slot with operand 2, so a request that stores no result would
        // return op2 unchanged.
        return int32_t(peek32(kRequest + WinDrv::kReqOperand2));
    }

    int32_t open_file(std::string_view path, std::string_view base, std::string_view ext, uint8_t mode,
                      uint32_t fcb = kFcb) {
        put_name(kName, path, base, ext);
        // Wipes the control block before the mode goes in. Opening a second file while the first
        // is in use therefore needs a different fcb address.
        poke(fcb, std::string(96, '\0'));
        bus().write8(fcb + WinDrv::kFcbMode, mode);
        return request(WinDrv::kOpen, 0, kName, 0, fcb);
    }
    int32_t create_file(std::string_view path, std::string_view base, std::string_view ext, uint32_t fcb = kFcb) {
        put_name(kName, path, base, ext);
        poke(fcb, std::string(96, '\0'));
        return request(WinDrv::kCreate, WinDrv::kAttrArchive, kName, 0, fcb);
    }
    int32_t read(uint32_t size, uint32_t fcb = kFcb, uint32_t buffer = kBuffer) {
        return request(WinDrv::kRead, 0, buffer, size, fcb);
    }
    int32_t write(std::string_view bytes, uint32_t fcb = kFcb) {
        // The data passes through kBuffer, which is also the default target of read(), so whatever
        // an earlier read left there is overwritten.
        poke(kBuffer, bytes);
        return request(WinDrv::kWrite, 0, kBuffer, uint32_t(bytes.size()), fcb);
    }
    int32_t seek(uint8_t whence, int32_t offset, uint32_t fcb = kFcb) {
        // A negative offset travels as its two's complement bits: -1 is sent as 0xFFFFFFFF.
        return request(WinDrv::kSeek, whence, 0, uint32_t(offset), fcb);
    }
    // Names of every entry a search returns, first to last.
    std::vector<std::string> list(std::string_view path,
                                  uint8_t attribute = WinDrv::kAttrDirectory | WinDrv::kAttrArchive,
                                  std::string_view base = "????????", std::string_view ext = "???") {
        std::string full(base);
        // The default pattern fills only the first 8 name bytes; ten more wildcards cover the
        // second part, which put_name() would otherwise fill with zeros. A pattern given by the
        // caller is used as it is.
        if (base == "????????") full += "??????????";
        put_name(kName, path, full, ext);
        std::vector<std::string> names;
        // Each step reuses the record at kFind, and the loop ends at the first nonzero result. A
        // search that fails at once gives an empty list, just like one without matches.
        for (int32_t r = request(WinDrv::kFindFirst, attribute, kName, kFind); r == 0;
             r = request(WinDrv::kFindNext, 0, 0, kFind)) {
            names.push_back(found_name());
            // Stops a search that never reports its end, after 1001 names.
            if (names.size() > 1000) break;
        }
        return names;
    }
    std::string found_name() {
        std::string name = peek(kFind + WinDrv::kFindName, WinDrv::kFindNameSize);
        // Without a zero in the field, find() returns npos and substr() keeps the full width.
        return name.substr(0, name.find('\0'));
    }

    CpuContext cpu;
    Settings settings;
    FakeDrives drives;
    // Declared after the CPU, settings and drives it is built with, so it is destroyed before
    // them.
    std::unique_ptr<WinDrv> bridge;
};

}  // namespace mivoda::test
