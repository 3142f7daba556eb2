// States of the older format versions this program reads load into the whole
// machine; a field an older version lacked takes the value that version behaved as;
// a newer or unknown version is refused and changes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/save_state.h"
#include "state/state_fixture.h"

namespace mivoda {
namespace {

using test::read_text;
using test::write_text;

class StateVersions : public test::StateFixture {
protected:
    static constexpr uint32_t kFcb = kGuestRecords + 0x200;  // the FCB windrv_open_and_search opens with
    static constexpr uint32_t kWriteBuffer = kGuestRecords + 0x400;

    // The guest writes `bytes` through the file open in kFcb; the bridge's answer.
    int32_t guest_file_write(Machine& m, const std::string& bytes) {
        write_bytes(m, kWriteBuffer, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        windrv_request(m, WinDrv::kWrite, 0, kWriteBuffer, uint32_t(bytes.size()), kFcb);
        return int32_t(m.bus.read32(kGuestRecords + WinDrv::kReqOperand2));
    }
};

TEST_F(StateVersions, AStateOfEachVersionReadLoadsAndOneOfAnyOtherIsRefused) {
    auto m = started();
    frames(*m, 31);
    busy_everywhere(*m);
    frames(*m, 2);

    for (uint32_t version = kOldestStateFormatVersion; version <= kStateFormatVersion; ++version) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> state = capture_state(*m, version);
        auto loaded = started();
        ASSERT_TRUE(apply_state(*loaded, state.data(), state.size(), version));
    }
    EXPECT_TRUE(capture_state(*m, kStateFormatVersion) == capture_state(*m)) << "the format version lags its fields";

    const std::vector<uint8_t> now = capture_state(*m);
    for (uint32_t version : {0u, kStateFormatVersion + 1}) {
        SCOPED_TRACE(version);
        auto target = started();
        frames(*target, 3);
        const std::vector<uint8_t> before = capture_state(*target);
        EXPECT_FALSE(apply_state(*target, now.data(), now.size(), version));
        EXPECT_TRUE(capture_state(*target) == before);
    }
}

// Version 1 kept no access mode with a host file the guest opened: every open file
// took writes, whatever the guest opened it for. Loaded from such a state it still
// does; one saved since keeps the mode it was opened with.
TEST_F(StateVersions, AFileOpenInAVersionOneStateTakesWritesAsItDidThen) {
    const std::filesystem::path readme = dir / "host" / "README.TXT";
    struct Case {
        const char* what;
        uint32_t version;
        int32_t answer;
        const char* contents;
    } cases[] = {
        {"version 1", 1, 3, "XYZost file\r\n"},
        {"this version", kStateFormatVersion, WinDrv::kErrAccessMode, "a host file\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(readme, "a host file\r\n");
        auto source = started();
        windrv_open_and_search(*source);  // README.TXT opened for reading
        const std::vector<uint8_t> state = capture_state(*source, c.version);

        auto loaded = started();
        ASSERT_TRUE(apply_state(*loaded, state.data(), state.size(), c.version));
        EXPECT_EQ(guest_file_write(*loaded, "XYZ"), c.answer);
        EXPECT_EQ(read_text(readme), c.contents);
    }
}

}  // namespace
}  // namespace mivoda
