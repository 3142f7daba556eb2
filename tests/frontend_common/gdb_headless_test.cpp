// mivoda-headless --gdb with gdb-multiarch, as a developer uses them: the machine
// waits before its first instruction; GDB reads the reset's registers and the ROM,
// writes a register, steps, breaks at an address, loads the symbols of a program
// built with the cross compiler where it was loaded, breaks at a function by name,
// watches a variable the program writes, interrupts, detaches, kills; and the end
// of the run's frames is an exit GDB hears of. Skipped without gdb-multiarch.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/bus.h"
#include "support/gdb_session.h"
#include "support/human68k.h"
#include "support/test_support.h"

extern char** environ;

namespace mivoda {
namespace {

// gdb_c_loader.s and gdb_c_program.c: the loader's reset vectors, where it puts
// the program, and the program's entry.
constexpr uint32_t kLoaderStart = 0xFE0000, kLoaderStack = 0x8000;
constexpr uint32_t kProgram = 0x10000;

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// mivoda-headless running in the background with --gdb on a free port of the
// loopback interface.
class Runner {
public:
    Runner(const std::filesystem::path& dir, const std::string& arguments) : dir_(dir) {
        const std::string command = std::string(MIVODA_HEADLESS) + " --dir " + test::shell_quote(dir.string()) +
                                    " --gdb 127.0.0.1:0 " + arguments + " >" +
                                    test::shell_quote((dir / "out.txt").string()) + " 2>" +
                                    test::shell_quote((dir / "err.txt").string()) + " </dev/null";
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ);
        // The line saying where it waits for GDB.
        const std::regex waiting("waiting for GDB on (127\\.0\\.0\\.1:[0-9]+)");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            std::smatch match;
            const std::string err = test::read_text(dir / "err.txt");
            if (std::regex_search(err, match, waiting)) {
                address_ = match[1];
                return;
            }
            if (finished(0)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Runner() {
        if (!done_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }
    // Whether the runner ended within `seconds`; its status then in `status()`.
    bool finished(int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            int s = 0;
            if (!done_ && ::waitpid(pid_, &s, WNOHANG) == pid_) {
                done_ = true;
                status_ = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
            }
            if (done_ || std::chrono::steady_clock::now() >= until) return done_;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    int status() const { return status_; }
    std::string out() const { return test::read_text(dir_ / "out.txt"); }
    std::string err() const { return test::read_text(dir_ / "err.txt"); }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    bool done_ = false;
    int status_ = -1;
    std::string address_;
};

std::vector<std::string> session(const Runner& runner, std::vector<std::string> commands) {
    return test::remote_session(runner.address(), std::move(commands));
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class GdbHeadless : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::gdb_available()) GTEST_SKIP() << "gdb-multiarch is not installed";
        loader = test::test_program("gdb_c_loader");
        elf = loader.parent_path() / "gdb_c_program.elf";
        if (!std::filesystem::exists(loader)) GTEST_SKIP() << "the C test program was not built (no m68k gcc)";
        test::write_file(dir / "iplrom.dat", test::read_file(loader));
        test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
    }
    test::TempDir dir;
    std::filesystem::path loader, elf;
};

// The whole walk: the loader's reset vectors and ROM, a register, a step, a break at
// the program's entry, then the C program's symbols where it was copied: a break at
// a function by name with its arguments, its return value, a watchpoint on the
// variable it counts its calls in, the array it fills.
TEST_F(GdbHeadless, ASessionFromTheResetToTheSymbolsOfACProgram) {
    Runner runner(dir.path(), "--frames 600 --stats");
    ASSERT_FALSE(runner.address().empty()) << runner.err();
    const std::vector<uint8_t> rom = test::read_file(loader);
    const test::GdbResult r = test::run_gdb(session(runner, {"printf \"reset pc=%x sp=%x ps=%x\\n\", $pc, $sp, $ps",
                                                             "x/2xw 0xff0000",
                                                             "x/2xh 0xfe0000",
                                                             "set $d3 = 0x12345678",
                                                             "set $a2 = $d3 + 1",
                                                             "printf \"d3=%x a2=%x\\n\", $d3, $a2",
                                                             "stepi",
                                                             "printf \"step pc=%x ps=%x\\n\", $pc, $ps",
                                                             "break *0x" + hex(kProgram),
                                                             "continue",
                                                             "printf \"entry pc=%x\\n\", $pc",
                                                             "add-symbol-file " + elf.string() + " 0x" + hex(kProgram),
                                                             "break add_twice",
                                                             "continue",
                                                             "finish",
                                                             "watch calls",
                                                             "continue",
                                                             "print history[1]",
                                                             "print/x &calls",
                                                             "delete",
                                                             "detach"}));
    ASSERT_TRUE(r.finished) << r.output;
    const std::string& o = r.output;
    EXPECT_TRUE(has(o, "reset pc=" + hex(kLoaderStart) + " sp=" + hex(kLoaderStack) + " ps=2700")) << o;
    // The ROM as the file holds it: the reset vectors, the first instruction.
    EXPECT_TRUE(has(o, "0xff0000:\t0x" + std::string(8 - hex(kLoaderStack).size(), '0') + hex(kLoaderStack) + "\t0x00" +
                           hex(kLoaderStart)))
        << o;
    EXPECT_EQ(test::be32(rom, 0x10004), kLoaderStart);
    EXPECT_TRUE(
        has(o, "0xfe0000:\t0x" + hex(uint32_t(rom[0]) << 8 | rom[1]) + "\t0x" + hex(uint32_t(rom[2]) << 8 | rom[3])))
        << o;
    EXPECT_TRUE(has(o, "d3=12345678 a2=12345679")) << o;
    // move.w #0x2700,%sr: four bytes.
    EXPECT_TRUE(has(o, "step pc=" + hex(kLoaderStart + 4) + " ps=2700")) << o;
    EXPECT_TRUE(has(o, "Breakpoint 1, 0x000" + hex(kProgram))) << o;
    EXPECT_TRUE(has(o, "entry pc=" + hex(kProgram))) << o;
    // By name, with the arguments the loop passes first.
    EXPECT_TRUE(std::regex_search(o, std::regex("Breakpoint 2, add_twice \\(a=1, b=5\\) at .*gdb_c_program\\.c"))) << o;
    EXPECT_TRUE(has(o, "Value returned is $1 = 11")) << o;
    EXPECT_TRUE(std::regex_search(o, std::regex("atchpoint 3: calls\\s+Old value = 0\\s+New value = 1"))) << o;
    EXPECT_TRUE(has(o, "$2 = 11")) << o;  // history[1], written before calls
    EXPECT_TRUE(has(o, "[Inferior 1 (Remote target) detached]")) << o;
    // Detached, the machine runs on to the end of its frames.
    ASSERT_TRUE(runner.finished(60)) << runner.err();
    EXPECT_EQ(runner.status(), 0) << runner.err();
    EXPECT_TRUE(has(runner.out(), "frames=600 ")) << runner.out();
}

// The machine's own IPL ROM: GDB finds the PC at its reset vector and reads the ROM
// as the file holds it.
TEST_F(GdbHeadless, TheRealIplRomStandsAtItsResetVector) {
    const std::filesystem::path real = test::x68000_testdata() / "iplrom.dat";
    if (!std::filesystem::exists(real)) GTEST_SKIP() << "no IPL ROM in the test data";
    test::install_ipl_rom(dir.path());
    const std::vector<uint8_t> rom = test::read_file(real);
    Runner runner(dir.path(), "--frames 10");
    ASSERT_FALSE(runner.address().empty()) << runner.err();
    const test::GdbResult r =
        test::run_gdb(session(runner, {"printf \"pc=%x sp=%x\\n\", $pc, $sp", "x/4xb 0xff0100", "kill"}));
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_TRUE(has(r.output, "pc=" + hex(test::be32(rom, 0x10004)) + " sp=" + hex(test::be32(rom, 0x10000))))
        << r.output;
    std::string bytes = "0xff0100:";
    for (size_t i = 0; i < 4; ++i)
        bytes += "\t0x" + std::string(rom[0x10100 + i] < 16 ? "0" : "") + hex(rom[0x10100 + i]);
    EXPECT_TRUE(has(r.output, bytes)) << r.output;
    // The kill ends the run, well before its frames.
    ASSERT_TRUE(runner.finished(60));
    EXPECT_EQ(runner.status(), 0) << runner.err();
}

// Ctrl-C (a 0x03 byte while the machine runs) stops it with SIGINT, where it
// stands in the program's loop. GDB in batch mode does not take a stop while its
// commands run, so a socket of the test's sends the bytes GDB would.
std::string raw_exchange(const std::string& address, const std::vector<std::string>& sends) {
    const size_t colon = address.rfind(':');
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(std::stoi(address.substr(colon + 1))));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return received;
    for (const std::string& bytes : sends) {
        ::send(fd, bytes.data(), bytes.size(), 0);
        // What comes back within a short while.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buffer[1024];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    return received;
}

TEST_F(GdbHeadless, CtrlCStopsTheRunningMachine) {
    Runner runner(dir.path(), "--frames 100000");
    ASSERT_FALSE(runner.address().empty()) << runner.err();
    // ?, then c and a while later Ctrl-C, then the PC, then kill.
    const std::string received = raw_exchange(runner.address(), {"$?#3f", "+$c#63", "\x03", "+$p11#d2", "+$k#6b"});
    std::smatch stop;
    ASSERT_TRUE(std::regex_search(received, stop, std::regex("\\$T05[^#]*#[0-9a-f]{2}\\+?\\$T02([^#]*)#"))) << received;
    std::smatch pc;
    ASSERT_TRUE(std::regex_search(received, pc, std::regex("\\$([0-9a-f]{8})#"))) << received;
    const uint32_t stopped_at = uint32_t(std::stoul(pc[1], nullptr, 16));
    EXPECT_GE(stopped_at, kProgram);
    EXPECT_LT(stopped_at, kProgram + 0x100);
    EXPECT_TRUE(has(stop[1], "11:" + std::string(8 - hex(stopped_at).size(), '0') + hex(stopped_at))) << received;
    ASSERT_TRUE(runner.finished(60)) << "k ends the run";
    EXPECT_EQ(runner.status(), 0);
}

// A run that reaches its last frame while GDB waits tells GDB the program exited.
TEST_F(GdbHeadless, TheEndOfTheRunIsAnExit) {
    Runner runner(dir.path(), "--frames 300 --stats");
    ASSERT_FALSE(runner.address().empty()) << runner.err();
    const test::GdbResult r = test::run_gdb(session(runner, {"continue"}));
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_TRUE(has(r.output, "exited normally")) << r.output;
    ASSERT_TRUE(runner.finished(60));
    EXPECT_EQ(runner.status(), 0);
    EXPECT_TRUE(has(runner.out(), "frames=300 ")) << runner.out();
}

// Without --frames the run lasts while the debugger stays; a port that cannot be
// had ends the start with status 1; --gdb with --break is a usage error.
TEST_F(GdbHeadless, TheRunEndsWithTheDebuggerAndBadPortsAreRefused) {
    {
        Runner runner(dir.path(), "--stats");
        ASSERT_FALSE(runner.address().empty()) << runner.err();
        const test::GdbResult r = test::run_gdb(session(runner, {"break *0x10000", "continue", "detach"}));
        ASSERT_TRUE(r.finished) << r.output;
        EXPECT_TRUE(has(r.output, "Breakpoint 1, 0x00010000")) << r.output;
        ASSERT_TRUE(runner.finished(60)) << "the run ends when the debugger leaves";
        EXPECT_EQ(runner.status(), 0);
    }
    std::string err;
    EXPECT_EQ(
        test::run_headless("--dir " + test::shell_quote(dir.path().string()) + " --gdb 192.0.2.1:1", nullptr, &err), 1);
    EXPECT_TRUE(has(err, "192.0.2.1:1")) << err;
    for (const char* bad : {"--gdb 99999", "--gdb host:", "--gdb 1234 --break 0xfe0000", "--gdb"})
        EXPECT_EQ(test::run_headless("--dir " + test::shell_quote(dir.path().string()) + " " + bad), 2) << bad;
}

// ---- Human68k ----

// The C program as a Human68k program, run from AUTOEXEC.BAT: a first run finds
// where Human68k loaded it (the copy in memory whose call count goes up; the disk's
// buffers hold copies too); the second, the same boot with the clock pinned, is
// debugged with GDB, which takes the program's symbols at that address, stops at a
// function by name and reads the program's variables.
class GdbHuman68k : public test::Human68kTest {};

// A symbol's value in the ELF file, by the cross tools' nm.
std::optional<uint32_t> symbol(const std::filesystem::path& elf, const std::string& name) {
    std::string out;
    if (test::run_command("m68k-linux-gnu-nm " + test::shell_quote(elf.string()), &out) != 0) return std::nullopt;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("([0-9a-f]{8}) [A-Za-z] " + name + "\\n"))) return std::nullopt;
    return uint32_t(std::stoul(m[1], nullptr, 16));
}

TEST_F(GdbHuman68k, AProgramIsDebuggedWhereHuman68kLoadedIt) {
    if (IsSkipped()) return;
    if (!test::gdb_available()) GTEST_SKIP() << "gdb-multiarch is not installed";
    const std::filesystem::path programs = test::test_program("gdb_c_loader").parent_path();
    const std::filesystem::path x = programs / "gdb_c_program.x", elf = programs / "gdb_c_program.elf";
    if (!std::filesystem::exists(x)) GTEST_SKIP() << "the C test program was not built";
    const std::optional<uint32_t> calls = symbol(elf, "calls");
    ASSERT_TRUE(calls.has_value());
    const std::vector<uint8_t> image = test::read_file(programs / "gdb_c_program.bin");
    ASSERT_GE(image.size(), 16u);

    test::TempDir work;
    std::filesystem::copy_file(x, work / "GDBC.X");
    const auto floppy = work / "boot.xdf";
    std::string error;
    ASSERT_TRUE(test::make_boot_floppy(floppy, {{work / "GDBC.X"}, "GDBC", ""}, &error)) << error;
    auto machine_dir = [&](const char* name) {
        const auto d = work / name;
        std::filesystem::create_directory(d);
        test::install_ipl_rom(d);
        std::filesystem::copy_file(floppy, d / "boot.xdf");
        return d;
    };
    auto args = [](const std::filesystem::path& d) {
        return "--fdd0 " + test::shell_quote((d / "boot.xdf").string()) + " --rtc '2024-05-06 07:08:09'";
    };

    // Where Human68k loaded it.
    const auto first = machine_dir("first");
    const auto memory = work / "memory.bin";
    constexpr uint32_t kDumpLength = 0x200000;
    ASSERT_EQ(test::run_headless("--dir " + test::shell_quote(first.string()) + " " + args(first) +
                                     " --frames 1500 --dump-ram 0:" + std::to_string(kDumpLength) + ":" +
                                     test::shell_quote(memory.string()),
                                 nullptr, &error),
              0)
        << error;
    const std::vector<uint8_t> ram = test::read_file(memory);
    std::optional<uint32_t> loaded;
    for (auto at = std::search(ram.begin(), ram.end(), image.begin(), image.begin() + 16); at != ram.end();
         at = std::search(at + 1, ram.end(), image.begin(), image.begin() + 16)) {
        const uint32_t base = uint32_t(at - ram.begin());
        if (base + *calls + 4 <= ram.size() && test::be32(ram, base + *calls) > 0) {
            EXPECT_FALSE(loaded.has_value()) << "two programs";
            loaded = base;
        }
    }
    ASSERT_TRUE(loaded.has_value()) << "the program did not run";

    // Debugged there.
    const auto second = machine_dir("second");
    Runner runner(second, args(second) + " --frames 3000");
    ASSERT_FALSE(runner.address().empty()) << runner.err();
    const std::string base = "0x" + hex(*loaded);
    const test::GdbResult r =
        test::run_gdb(session(runner, {"add-symbol-file " + elf.string() + " " + base, "break add_twice", "continue",
                                       "finish", "print calls", "print/x &calls", "print/x $ps & 0x2000", "kill"}));
    ASSERT_TRUE(r.finished) << r.output;
    const std::string& o = r.output;
    EXPECT_TRUE(std::regex_search(o, std::regex("Breakpoint 1, add_twice \\(a=1, b=5\\) at .*gdb_c_program\\.c"))) << o;
    EXPECT_TRUE(has(o, "Value returned is $1 = 11")) << o;
    EXPECT_TRUE(has(o, "$2 = 0")) << o;  // the first call is counted after add_twice returns
    EXPECT_TRUE(has(o, "$3 = 0x" + hex(*loaded + *calls))) << o;
    EXPECT_TRUE(has(o, "$4 = 0x0")) << "a program runs in user mode: " << o;
    ASSERT_TRUE(runner.finished(60));
    EXPECT_EQ(runner.status(), 0) << runner.err();
}

}  // namespace
}  // namespace mivoda
