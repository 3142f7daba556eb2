// A 68000 program on the whole machine, booted from an IPL image through the
// headless runner, takes a TRAP, an address error and a privilege violation.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace mivoda {
namespace {

using test::be32;

TEST(ExceptionProgram, HandlersSeeTheStackedFrames) {
    test::TempDir dir;
    test::write_file(dir / "iplrom.dat", test::read_file(test::test_program("ipl_exceptions")));
    test::write_file(dir / "cgrom.dat", {});
    std::string err;
    const int status = test::run_command(std::string(MIVODA_HEADLESS) + " --dir " + dir.path().string() +
                                             " --frames 2 --dump-ram 0x1000:48:" + (dir / "r.bin").string(),
                                         nullptr, &err);
    ASSERT_EQ(status, 0) << err;
    const std::vector<uint8_t> r = test::read_file(dir / "r.bin");
    ASSERT_EQ(r.size(), 48u);
    ASSERT_EQ(be32(r, 0), 0x45584350u) << "the program did not start";
    ASSERT_EQ(be32(r, 44), 0x444F4E45u) << "the program did not get through its exceptions";
    EXPECT_EQ(be32(r, 4), 1u);            // one TRAP
    EXPECT_EQ(be32(r, 8), be32(r, 32));   // TRAP stacks the address after it
    EXPECT_EQ(be32(r, 12), 0x2700u);      // and the SR from before (supervisor, mask 7)
    EXPECT_EQ(be32(r, 16), 0x00001001u);  // the odd address itself
    EXPECT_EQ(be32(r, 20), be32(r, 36));  // the PC past the faulting MOVE's extension words
    EXPECT_EQ(be32(r, 24), be32(r, 40));  // privilege: the privileged instruction's own address
    EXPECT_EQ(be32(r, 28) & 0x2000, 0u);  // stacked from user mode
}

}  // namespace
}  // namespace mivoda
