// Every file of the 68000 single-step suite against the core on flat memory; one
// test per file so ctest can run them in parallel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "single_step.h"

namespace mivoda::test {
namespace {

const std::filesystem::path kSuiteDir = std::filesystem::path(MIVODA_TESTDATA) / "m68000";

std::vector<std::string> suite_names() {
    std::vector<std::string> names;
    for (const auto& f : sst::suite_files(kSuiteDir)) names.push_back(f.filename().string());
    return names;
}

class SingleStep : public ::testing::TestWithParam<std::string> {};

TEST_P(SingleStep, MatchesChipExceptWhereDefinedToDiffer) {
    sst::Runner runner;
    sst::FileTotals totals;
    std::string error;
    ASSERT_TRUE(sst::run_file(runner, kSuiteDir / GetParam(), totals, error)) << error;
    std::string report;
    for (const auto& f : totals.failures) report += "\n  " + f;
    EXPECT_EQ(totals.failed, 0) << totals.failed << " failing tests, first ones:" << report;
    // A harness that lost every case would pass vacuously.
    EXPECT_GT(totals.passed, 0);
}

INSTANTIATE_TEST_SUITE_P(Suite, SingleStep, ::testing::ValuesIn(suite_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param.substr(0, info.param.find(".json.bin"));
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// Without ../shared there is no suite to run: the parameterised tests are then
// none, which the next line allows, and DataIsPresent skips. Where the folder is
// there it must hold files the harness finds: none found means it lost them.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SingleStep);

TEST(SingleStepSuite, DataIsPresent) {
    std::error_code ec;
    if (!std::filesystem::is_directory(kSuiteDir, ec)) GTEST_SKIP() << "no single-step suite in " << kSuiteDir;
    EXPECT_FALSE(suite_names().empty()) << "no suite files found in " << kSuiteDir;
}

}  // namespace
}  // namespace mivoda::test
