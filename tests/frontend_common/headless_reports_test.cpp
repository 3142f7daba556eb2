// The headless runner prints what a device reported during a frame on stderr, once,
// in the error box's form, after the frame has run to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bus.h"
#include "support/report_program.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(HeadlessReports, ADeviceReportIsPrintedOnceAfterItsFrame) {
    test::TempDir dir;
    test::write_file(dir / "iplrom.dat",
                     test::make_ipl_image(test::kReportProgramSsp, test::kReportProgramPc, test::report_program()));
    test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
    const std::string marker = (dir / "marker.bin").string();
    std::string err;
    const int status = test::run_command(
        std::string(MIVODA_HEADLESS) + " --dir " + dir.path().string() + " --frames 3 --dump-ram 0x1000:4:" + marker,
        nullptr, &err);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(count_of(err, std::string("Mivoda error: ") + test::kReportedText + "\n"), 1u) << err;
    EXPECT_EQ(count_of(err, "error"), 1u) << err;
    // The frame went on past the reports.
    const std::vector<uint8_t> bytes = test::read_file(marker);
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(test::be32(bytes, 0), test::kReportMarkerValue);
}

}  // namespace
}  // namespace mivoda
