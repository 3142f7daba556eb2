// The debug windows' models on a machine of their own, driven as the windows drive
// them: the CPU listing around the PC, the memory rows and their edits, and what
// each device's model shows of registers the guest wrote. The program is the
// debugger's test program (tests/programs/ipl_debug.S).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/qt/debug/adpcm_model.h"
#include "frontend/qt/debug/cpu_model.h"
#include "frontend/qt/debug/crtc_model.h"
#include "frontend/qt/debug/debug_format.h"
#include "frontend/qt/debug/dmac_model.h"
#include "frontend/qt/debug/fdc_model.h"
#include "frontend/qt/debug/layers_model.h"
#include "frontend/qt/debug/memory_model.h"
#include "frontend/qt/debug/mfp_model.h"
#include "frontend/qt/debug/opm_model.h"
#include "frontend/qt/debug/palette_model.h"
#include "frontend/qt/debug/sprite_model.h"
#include "machine/machine.h"
#include "support/debug_program.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using namespace test::debug_program;
using debug::Register;

class DebugModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        install(dir.path());
        m = std::make_unique<Machine>(host, dir.path());
        m->load_configuration();
        ASSERT_TRUE(m->start());
    }
    // The machine stopped before the instruction at `address`.
    void stop_at(uint32_t address) {
        const int id = m->debugger.add_breakpoint(debug::Breakpoint::execution(address));
        ASSERT_GE(id, 0);
        if (m->debugger.paused()) m->debugger.resume();
        for (int f = 0; f < 20 && !m->debugger.paused(); ++f) m->run_frame();
        ASSERT_TRUE(m->debugger.paused());
        ASSERT_EQ(m->debugger.registers().pc, address);
        m->debugger.remove_breakpoint(id);
    }
    void write(uint32_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) ASSERT_TRUE(m->debugger.write_memory(address++, b));
    }

    test::RecordingHost rec;
    Host host{rec, rec, rec, rec, rec, rec, rec, rec, rec, rec};
    test::TempDir dir;
    std::unique_ptr<Machine> m;
};

TEST_F(DebugModelTest, TheListingReachesThePcByWholeInstructions) {
    // Before each PC lie instructions of different lengths: the listing must start
    // where its instructions, one after another, land on the PC.
    struct Case {
        uint32_t pc;
        std::vector<uint32_t> before;  // the last rows before the PC's
    } cases[] = {
        {kAfterBsr, {kLoop, kBsrSub}},                // moveq (2 bytes), bsr.w (4)
        {kAddqWord, {kTrap15, kDosCall, kReadWord}},  // trap, a line-F word, move.w abs (4)
        {kBraLoop, {kAddqWord, kWriteWord, kGpipRead}},
    };
    CpuModel model;
    for (const Case& c : cases) {
        SCOPED_TRACE(hex_text(c.pc, 6).toStdString());
        stop_at(c.pc);
        model.capture(*m);
        const int row = model.pc_row();
        ASSERT_EQ(row, CpuModel::kLinesBefore);
        EXPECT_EQ(model.row(row).line.address, c.pc);
        for (size_t i = 0; i < c.before.size(); ++i)
            EXPECT_EQ(model.row(row - int(c.before.size() - i)).line.address, c.before[i]);
        // After the PC, each row follows the one before it.
        for (int r = row + 1; r < model.rows(); ++r)
            EXPECT_EQ(model.row(r).line.address,
                      model.row(r - 1).line.address + 2 * uint32_t(model.row(r - 1).line.words));
    }
    // A listing from an address starts there and does not mark a PC it does not reach.
    model.show_from(kSub);
    model.capture(*m);
    EXPECT_EQ(model.row(0).line.address, kSub);
    EXPECT_EQ(model.row(0).line.text(), "bsr.w .+64");
}

TEST_F(DebugModelTest, TheListingMarksExecutionBreakpoints) {
    stop_at(kLoop);
    CpuModel model;
    EXPECT_GE(CpuModel::toggle_breakpoint(*m, kTrap0), 0);
    const int off = m->debugger.add_breakpoint(debug::Breakpoint::execution(kTrap15));
    m->debugger.enable_breakpoint(off, false);
    model.capture(*m);
    for (int r = 0; r < model.rows(); ++r) {
        const CpuModel::Row& row = model.row(r);
        SCOPED_TRACE(hex_text(row.line.address, 6).toStdString());
        EXPECT_EQ(row.breakpoint >= 0, row.line.address == kTrap0 || row.line.address == kTrap15);
        EXPECT_EQ(row.enabled, row.line.address == kTrap0);
        EXPECT_EQ(row.pc, row.line.address == kLoop);
    }
    // A second toggle removes it.
    EXPECT_EQ(CpuModel::toggle_breakpoint(*m, kTrap0), -1);
    model.capture(*m);
    for (int r = 0; r < model.rows(); ++r)
        EXPECT_FALSE(model.row(r).line.address == kTrap0 && model.row(r).breakpoint >= 0);
}

TEST_F(DebugModelTest, RegisterEditsReachTheCpu) {
    stop_at(kLoop);
    struct Case {
        Register r;
        uint32_t value, expected;
    } cases[] = {
        {Register::kD0, 0x12345678, 0x12345678},
        {Register(int(Register::kA0) + 3), 0x00ABCDEF, 0x00ABCDEF},
        {Register::kPc, kTrap0, kTrap0},
        // SR takes the bits the 68000 has.
        {Register::kSr, 0xFFFF, 0xA71F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CpuModel::register_name(c.r));
        CpuModel::set_register(*m, c.r, c.value);
        CpuModel model;
        model.capture(*m);
        EXPECT_EQ(model.registers().get(c.r), c.expected);
    }
    EXPECT_EQ(m->cpu.ctx.d[0], 0x12345678u);
    EXPECT_EQ(m->cpu.ctx.a[3], 0x00ABCDEFu);
    // The new PC is where the machine goes on: the trap's handler counts one more.
    CpuModel::set_register(*m, Register::kSr, 0x2700);
    const uint32_t traps = m->bus.access_read(kTrapCount + 3);
    m->debugger.step_into();
    m->run_frame();
    EXPECT_EQ(m->debugger.registers().pc, kTrap0Handler);
    m->debugger.step_into();
    m->run_frame();
    EXPECT_EQ(m->bus.access_read(kTrapCount + 3), uint8_t(traps + 1));
}

TEST_F(DebugModelTest, MemoryRowsShowEditsAndLeaveDeviceRegistersUnread) {
    stop_at(kLoop);
    MemoryModel model;
    model.go_to(0x3035);
    EXPECT_EQ(model.base(), 0x3030u) << "a row starts at a multiple of 16";
    const uint8_t bytes[] = {0xA5, 'H', 'i'};
    EXPECT_EQ(MemoryModel::write(*m, 0x3034, bytes, 3), 3);
    model.capture(*m);
    EXPECT_EQ(model.cell(4), MemoryModel::Cell::kValue);
    EXPECT_EQ(model.value(4), 0xA5);
    EXPECT_EQ(model.value(5), 'H');
    EXPECT_EQ(m->bus.access_read(0x3036), 'i');
    // The MFP's registers are not read (a read of some changes the chip) until asked.
    model.go_to(kGpip - 1);
    model.capture(*m);
    EXPECT_EQ(model.cell(1), MemoryModel::Cell::kDevice);
    model.read_devices(true);
    model.capture(*m);
    EXPECT_EQ(model.cell(1), MemoryModel::Cell::kValue);
    // Following A7: the view moves with it and marks the byte it points at.
    model.follow(Register::kA7);
    model.capture(*m);
    EXPECT_EQ(model.base() + uint32_t(model.marked()), m->debugger.registers().a[7]);
    // The IPL ROM keeps its bytes whatever is written.
    const uint8_t rom_before = m->bus.access_read(kStart);
    const uint8_t zero = 0;
    MemoryModel::write(*m, kStart, &zero, 1);
    model.go_to(kStart);
    model.capture(*m);
    EXPECT_EQ(model.value(0), rom_before);
}

// What a device's window shows of a register write: a table of writes and the row
// they must change.
enum class Match { kValue, kInValue, kInNote };
struct DeviceCase {
    const char* name;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> writes;
    const char* section;
    const char* row;
    const char* text;  // the row's value, or a part of its value or its meaning
    Match match;
};

QString find_row(const std::vector<DeviceSection>& sections, const QString& section, const QString& row, bool note) {
    for (const DeviceSection& s : sections)
        if (s.title == section)
            for (const DeviceRow& r : s.rows)
                if (r.name == row) return note ? r.note : r.value;
    return QStringLiteral("<no row>");
}

TEST_F(DebugModelTest, EachDeviceShowsWhatTheGuestWrote) {
    stop_at(kLoop);
    auto models = [] {
        std::vector<std::pair<std::string, std::unique_ptr<DeviceModel>>> list;
        list.emplace_back("CRTC", std::make_unique<CrtcModel>());
        list.emplace_back("MFP", std::make_unique<MfpModel>());
        list.emplace_back("DMAC", std::make_unique<DmacModel>());
        list.emplace_back("OPM", std::make_unique<OpmModel>());
        list.emplace_back("ADPCM", std::make_unique<AdpcmModel>());
        list.emplace_back("FDC", std::make_unique<FdcModel>());
        list.emplace_back("Palette", std::make_unique<PaletteModel>());
        list.emplace_back("Sprites", std::make_unique<SpriteModel>());
        list.emplace_back("Layers", std::make_unique<LayersModel>());
        return list;
    }();
    const DeviceCase cases[] = {
        {"CRTC", {{0xE80000, {0x00, 0x89}}}, "Registers", "R00", "0089", Match::kValue},
        {"CRTC", {{0xE80000, {0x00, 0x89}}}, "Timing", "Line length", "1104 dots", Match::kValue},
        {"CRTC", {{0xE80012, {0x01, 0x23}}}, "Timing", "Raster interrupt", "line 291", Match::kValue},
        // The program runs Timer C at prescale 200 and enables its channel.
        {"MFP", {}, "Timers", "Timer C", "delay, prescale 200", Match::kValue},
        {"MFP", {}, "Interrupts", "Timer C", "enabled", Match::kValue},
        {"MFP", {}, "Interrupts", "VR", "vectors 40-4F", Match::kInNote},
        {"DMAC", {{0xE840CC, {0x00, 0x12, 0x34, 0x56}}}, "Channel 3: ADPCM", "MAR", "00123456", Match::kValue},
        {"DMAC", {{0xE840C5, {0x80}}}, "Channel 3: ADPCM", "OCR", "device to memory", Match::kInNote},
        {"OPM", {{0xE90001, {0x20}}, {0xE90003, {0xFD}}}, "Channel 0", "Algorithm", "5", Match::kValue},
        {"OPM",
         {{0xE90001, {0x20}}, {0xE90003, {0xFD}}},
         "Channel 0",
         "Algorithm",
         "feedback 7, output LR",
         Match::kInNote},
        {"OPM", {{0xE90001, {0x61}}, {0xE90003, {0x2A}}}, "Channel 1", "M1", "TL=42", Match::kInValue},
        {"OPM", {{0xE90001, {0x89}}, {0xE90003, {0x9F}}}, "Channel 1", "M2", "KS=2 AR=31", Match::kInValue},
        {"ADPCM", {}, "Voice", "State", "stopped", Match::kValue},
        {"FDC", {}, "Drive 0", "Disk", "none", Match::kValue},
        {"Palette", {{0xE82600, {0x00, 0x20}}}, "Video controller", "VcR2", "shown: text", Match::kInNote},
        {"Sprites",
         {{0xEB0000, {0x00, 0x10, 0x00, 0x20, 0x41, 0x05, 0x00, 0x03}}},
         "Sprites shown: 1",
         "#0",
         "16, 32",
         Match::kValue},
        {"Sprites",
         {{0xEB0000, {0x00, 0x10, 0x00, 0x20, 0x41, 0x05, 0x00, 0x03}}},
         "Sprites shown: 1",
         "#0",
         "pattern 05, colour 1, priority 3, flipped H",
         Match::kInNote},
        {"Layers", {}, "Switches", "Graphic", "on", Match::kValue},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.row);
        for (const auto& [address, bytes] : c.writes)
            for (size_t i = 0; i < bytes.size(); ++i)
                ASSERT_TRUE(m->debugger.write_memory(address + uint32_t(i), bytes[i]));
        for (auto& [name, model] : models) {
            if (name != c.name) continue;
            model->capture(*m);
            const QString shown = find_row(model->sections(), c.section, c.row, c.match == Match::kInNote);
            if (c.match == Match::kValue)
                EXPECT_EQ(shown.toStdString(), c.text);
            else
                EXPECT_TRUE(shown.contains(c.text)) << shown.toStdString();
        }
    }
}

TEST_F(DebugModelTest, PaletteEntriesAndTheirColours) {
    stop_at(kLoop);
    write(0xE82000 + 2 * 7, {0xF8, 0x00});     // graphic 7: green
    write(0xE82200 + 2 * 0x1F, {0x07, 0xC1});  // text 1F: red with intensity
    PaletteModel model;
    model.capture(*m);
    EXPECT_EQ(model.entry(PaletteModel::Bank::kGraphic, 7), 0xF800);
    EXPECT_EQ(model.entry(PaletteModel::Bank::kText, 0x1F), 0x07C1);
    EXPECT_EQ(model.entry(PaletteModel::Bank::kGraphic, 0x1F), 0);
    EXPECT_EQ(PaletteModel::rgb(0xF800), 0x00FB00u);
    // The intensity bit is every component's lowest.
    EXPECT_EQ(PaletteModel::rgb(0x07C1), 0xFF0404u);
    EXPECT_EQ(PaletteModel::rgb(0x07C0), 0xFB0000u);
    EXPECT_EQ(PaletteModel::rgb(0xFFFF), 0xFFFFFFu);
    EXPECT_EQ(PaletteModel::rgb(0x0000), 0x000000u);
}

TEST(DebugFormat, NumbersAreReadAsTheWindowsWriteThem) {
    struct Case {
        const char* text;
        uint32_t max;
        std::optional<uint32_t> value;
    } cases[] = {
        {"FE0100", 0xFFFFFF, 0xFE0100},
        {"$fe0100", 0xFFFFFF, 0xFE0100},
        {" 0x3000 ", 0xFFFFFF, 0x3000},
        {"#32", 255, 32},
        {"20", 255, 0x20},
        {"100", 255, std::nullopt},
        {"1000000", 0xFFFFFF, std::nullopt},
        {"", 0xFFFFFF, std::nullopt},
        {"G1", 0xFFFFFF, std::nullopt},
        {"#", 255, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_number(c.text, c.max), c.value) << c.text;
    EXPECT_EQ(hex_text(0xABC, 6), "000ABC");
}

}  // namespace
}  // namespace mivoda
