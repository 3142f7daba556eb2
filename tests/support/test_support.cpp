/*
 * Gives tests a directory of their own, whole-file reads and writes, a ROM image builder and a way
 * to run shell commands. run_command rests on the others: it redirects both output streams into a
 * fresh TempDir and reads them back before that directory is removed. The readers give an empty
 * result for a file that cannot be opened.
 */
#include "support/test_support.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace mivoda::test {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (;;) {
        auto name = "mivoda-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                    std::to_string(rd() % 100000);
        path_ = std::filesystem::temp_directory_path() / name;
        std::error_code ec;
        // False when the name already exists, in which case the next round tries another one.
        if (std::filesystem::create_directory(path_, ec)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have left the directory read-only, which would keep its entries from being
    // deleted; the error codes keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<uint8_t> make_ipl_image(uint32_t ssp, uint32_t pc, const std::vector<uint16_t>& code) {
    std::vector<uint8_t> image(0x20000, 0xFF);
    auto put32 = [&](uint32_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) image[off + i] = uint8_t(v >> (24 - 8 * i));
    };
    put32(0x10000, ssp);
    put32(0x10004, pc);
    // The image starts at FE0000, so a PC of FF0010 gives offset 0x10010, beyond the vectors at
    // 0x10000.
    uint32_t off = pc - 0xFE0000;
    for (uint16_t w : code) {
        if (off + 1 >= image.size()) break;
        image[off] = uint8_t(w >> 8);
        image[off + 1] = uint8_t(w);
        off += 2;
    }
    return image;
}

std::filesystem::path test_program(const std::string& name) {
    return std::filesystem::path(MIVODA_TEST_PROGRAMS) / (name + ".bin");
}

int run_command(const std::string& command, std::string* out, std::string* err) {
    TempDir tmp;
    std::string full = command + " >" + (tmp / "out").string() + " 2>" + (tmp / "err").string() + " </dev/null";
    int status = std::system(full.c_str());
    if (out) *out = read_text(tmp / "out");
    if (err) *err = read_text(tmp / "err");
    // -1 marks a shell that did not exit normally; it cannot be mistaken for an exit status, which
    // lies in 0 to 255.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

}  // namespace mivoda::test
