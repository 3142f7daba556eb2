// sst-runner DIR [-v]: runs every file of a 68000 single-step suite directory against
// the core on the flat test memory; one line per file, then the totals.
#include <cstdio>
#include <cstring>

#include "../single_step.h"

int main(int argc, char** argv) {
    const char* dir = nullptr;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        // clang-format off
        if (std::strcmp(argv[i], "-v") == 0) verbose = true;
        else if (!dir) dir = argv[i];
        else dir = nullptr, argc = 0;
        // clang-format on
    }
    if (!dir) {
        std::fprintf(stderr, "usage: sst-runner DIR [-v]\n");
        return 2;
    }
    auto files = mivoda::test::sst::suite_files(dir);
    if (files.empty()) {
        std::fprintf(stderr, "sst-runner: no *.json.bin files in %s\n", dir);
        return 2;
    }
    mivoda::test::sst::Runner runner;
    int passed = 0, failed = 0, unreadable = 0;
    for (const auto& file : files) {
        mivoda::test::sst::FileTotals t;
        std::string error;
        const std::string name = file.filename().string();
        if (!mivoda::test::sst::run_file(runner, file, t, error, verbose ? 1000 : 0)) {
            std::printf("%s: unreadable (%s)\n", name.c_str(), error.c_str());
            ++unreadable;
            continue;
        }
        std::printf("%s: %d passed, %d failed\n", name.c_str(), t.passed, t.failed);
        for (const auto& f : t.failures) std::printf("  %s\n", f.c_str());
        passed += t.passed;
        failed += t.failed;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return (failed || unreadable) ? 1 : 0;
}
