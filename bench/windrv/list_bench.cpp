// Listing a large host folder: find first, then find next until the bridge says
// there is nothing more, over a folder of N files (10,000 unless given), sent as
// raw requests through the bridge's port the way MIVDRV.SYS sends Human68k's
// _FILES and _NFILES. Prints the entries listed and the host time of the listing.
//
//   windrv_list_bench [N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/machine.h"
#include "frontend/headless/headless_host.h"

namespace {

namespace fs = std::filesystem;
using namespace mivoda;

constexpr long kDefaultFiles = 10000;
constexpr uint32_t kPort = 0xE9F000;
constexpr uint32_t kRequest = 0x1000;
constexpr uint32_t kName = 0x2000;
constexpr uint32_t kFind = 0x3000;
constexpr int kRegRequest = 5;
constexpr int kRegCommand = 0;

// One request through the port; the long result at +18.
int32_t request(Machine& m, uint8_t code, uint8_t attribute, uint32_t operand1, uint32_t operand2) {
    for (uint32_t i = 0; i < WinDrv::kRequestSize; ++i) m.bus.write8(kRequest + i, 0);
    m.bus.write8(kRequest + WinDrv::kReqByte, attribute);
    m.bus.write32(kRequest + WinDrv::kReqOperand1, operand1);
    m.bus.write32(kRequest + WinDrv::kReqOperand2, operand2);
    m.cpu.ctx.a[kRegRequest] = kRequest;
    m.cpu.ctx.d[kRegCommand] = code;
    m.windrv.write(kPort, 0);
    return int32_t(m.bus.read32(kRequest + WinDrv::kReqOperand2));
}

// A name record for "every name" in the root directory.
void put_all_names(Machine& m) {
    for (uint32_t i = 0; i < NameRecord::kSize; ++i) m.bus.write8(kName + i, 0);
    m.bus.write8(kName + NameRecord::kPath, NameRecord::kSeparator);
    for (uint32_t i = 0; i < NameRecord::kName1Size; ++i) m.bus.write8(kName + NameRecord::kName1 + i, '?');
    for (uint32_t i = 0; i < NameRecord::kName2Size; ++i) m.bus.write8(kName + NameRecord::kName2 + i, '?');
    for (uint32_t i = 0; i < NameRecord::kExtSize; ++i) m.bus.write8(kName + NameRecord::kExt + i, '?');
}

}  // namespace

int main(int argc, char** argv) {
    const long files = argc > 1 ? std::strtol(argv[1], nullptr, 10) : kDefaultFiles;
    if (files <= 0) {
        std::fprintf(stderr, "usage: windrv_list_bench [FILES]\n");
        return 2;
    }
    const fs::path work = fs::temp_directory_path() / ("mivoda-list-bench-" + std::to_string(std::time(nullptr)));
    const fs::path folder = work / "folder";
    fs::create_directories(folder);
    for (long i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "F%07ld.DAT", i);
        std::ofstream(folder / name) << "x";
    }

    HeadlessHost headless(false);
    Host host = headless.host();
    Machine m(host, work);
    if (!m.bus.allocate_stores()) return 1;
    m.settings.WinDrvDir[0] = folder.string();
    m.windrv.reset();
    put_all_names(m);

    const auto t0 = std::chrono::steady_clock::now();
    long listed = 0;
    for (int32_t r = request(m, WinDrv::kFindFirst, WinDrv::kAttrArchive, kName, kFind); r == 0;
         r = request(m, WinDrv::kFindNext, 0, 0, kFind))
        ++listed;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    fs::remove_all(work);
    std::printf("list_files=%ld listed=%ld host_seconds=%.3f\n", files, listed, seconds);
    return listed == files ? 0 : 1;
}
