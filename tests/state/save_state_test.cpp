// Save states of the whole machine: every component there and back, loaded
// machines that go on exactly as the saved one, the files that are refused (with
// the running machine untouched), another IPL ROM, and images that are gone.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "machine/save_state.h"
#include "devices/floppy_fixtures.h"
#include "state/state_fixture.h"

namespace mivoda {
namespace {

using test::read_file;
using test::write_file;

class SaveState : public test::StateFixture {
protected:
    // A machine that has run the busy program a while, with the rest of it busy too.
    std::unique_ptr<Machine> busy_machine() {
        auto m = started();
        frames(*m, 31);  // the frame skip part way through its count
        busy_everywhere(*m);
        frames(*m, 2);
        return m;
    }

    // The machine's state now, component by component (by mark).
    static std::map<std::string, std::vector<uint8_t>> parts(Machine& m) {
        const std::vector<uint8_t> state = capture_state(m);
        std::map<std::string, std::vector<uint8_t>> out;
        for (const StateSection& s : state_sections(m)) {
            EXPECT_LE(s.offset + s.size, state.size());
            if (s.offset + s.size > state.size()) break;
            out[s.mark].assign(state.begin() + long(s.offset), state.begin() + long(s.offset + s.size));
        }
        return out;
    }
    static void expect_same_parts(Machine& a, Machine& b) {
        const auto pa = parts(a), pb = parts(b);
        ASSERT_EQ(pa.size(), pb.size());
        for (const auto& [mark, bytes] : pa) EXPECT_TRUE(pb.at(mark) == bytes) << mark;
    }
};

TEST_F(SaveState, EveryComponentComesBackAndGoesOnAsBefore) {
    auto fresh = started();
    const auto fresh_parts = parts(*fresh);

    auto m = busy_machine();
    // What the parts the program leaves alone were set to do is under way.
    EXPECT_EQ(m->fdc.mode(), Fdc::Mode::Read);
    EXPECT_EQ(m->sasi.phase, Sasi::kCommand);
    EXPECT_FALSE(m->keyboard.queue().empty());
    EXPECT_TRUE(m->adpcm.playing());
    EXPECT_TRUE(m->irq.pending(Ioc::kIrqLevel));
    EXPECT_NE(m->bus.read32(0x1024), 0u) << "no keyboard byte reached the program";
    const std::vector<uint8_t> saved = capture_state(*m);
    const std::vector<StateSection> sections = state_sections(*m);
    ASSERT_EQ(sections.back().offset + sections.back().size, saved.size());
    // Every component is at work here, so each has a state of its own to carry
    // (but the mixer, whose stream follows from the clock: it stores only the
    // charge of the ADPCM's coupling, two sides of eight bytes).
    const auto saved_parts = parts(*m);
    EXPECT_EQ(saved_parts.at("MIX ").size(), 16u);
    for (const auto& [mark, bytes] : saved_parts) {
        if (mark == "END " || mark == "MIX ") continue;
        EXPECT_FALSE(fresh_parts.at(mark) == bytes) << mark << " is not at work";
    }

    auto loaded = started();
    loaded->display.startup_picture_frames = 0;  // the program's, not the machine's
    ASSERT_TRUE(apply_state(*loaded, saved.data(), saved.size()));
    EXPECT_TRUE(capture_state(*loaded) == saved);
    expect_same_parts(*loaded, *m);

    // What each component derives after a load is what it had: the guest reads the
    // same from every register, the first frame looks the same, and both run alike.
    // (The reads change both alike.)
    EXPECT_EQ(register_sweep(*loaded), register_sweep(*m));
    frames(*m, 1);
    frames(*loaded, 1);
    EXPECT_TRUE(m->compositor.back_buffer == loaded->compositor.back_buffer);
    frames(*m, 19);
    frames(*loaded, 19);
    expect_same_parts(*loaded, *m);
    EXPECT_TRUE(m->compositor.back_buffer == loaded->compositor.back_buffer);
    // What both had half done ends alike: the system exclusive message, the SASI
    // command.
    for (Machine* machine : {m.get(), loaded.get()}) {
        write(*machine, Midi::kR06, 0xF7);
        write_register(*machine, kSasiData, {0x01, 0x01, 0x00});
    }
    ASSERT_GE(rec.midi_long_messages.size(), 2u);
    EXPECT_EQ(rec.midi_long_messages.back(), rec.midi_long_messages[rec.midi_long_messages.size() - 2]);
    EXPECT_EQ(rec.midi_long_messages.back().size(), 4u);
    EXPECT_EQ(m->sasi.phase, Sasi::kData);
    EXPECT_EQ(register_sweep(*loaded), register_sweep(*m));
}

TEST_F(SaveState, AFileSavedAndLoadedIntoAFreshMachineSavesTheSameFile) {
    auto m = busy_machine();
    const std::filesystem::path first = dir / "first.mvs", second = dir / "second.mvs";
    ASSERT_TRUE(save_state_file(*m, first));
    auto loaded = started();
    ASSERT_TRUE(load_state_file(*loaded, first));
    ASSERT_TRUE(save_state_file(*loaded, second));
    EXPECT_EQ(read_file(first), read_file(second));
    EXPECT_TRUE(rec.messages.empty()) << rec.messages.front();
    EXPECT_FALSE(std::filesystem::exists(dir / "first.mvs.new"));
}

// Memory of every kind the packer tells apart, in runs that do not start on its
// chunks: one repeated byte, text that compresses, noise that does not.
TEST_F(SaveState, MemoryOfEveryKindComesBackWhole) {
    auto m = busy_machine();
    uint8_t* ram = m->bus.main_ram();
    uint32_t x = 1;
    for (uint32_t i = 0x10000; i < 0x60123; ++i) {
        x = x * 1664525u + 1013904223u;
        ram[i] = uint8_t(x >> 24);
    }
    const char text[] = "A>dir\r\nHUMAN    SYS     58496\r\n";
    for (uint32_t i = 0x60123; i < 0xA0321; ++i) ram[i] = uint8_t(text[i % (sizeof text - 1)]);
    std::memset(ram + 0xA0321, 0xE5, 0x54321);
    const std::filesystem::path file = dir / "kinds.mvs";
    ASSERT_TRUE(save_state_file(*m, file));
    // The noise is stored as it is, the rest packed.
    EXPECT_GT(std::filesystem::file_size(file), 0x50123u);
    EXPECT_LT(std::filesystem::file_size(file), 0x50123u + 0x40000u);
    auto loaded = started();
    ASSERT_TRUE(load_state_file(*loaded, file));
    EXPECT_TRUE(capture_state(*loaded) == capture_state(*m));
}

// Chunks that do not add up, in a file whose CRC is right: refused all the same.
TEST_F(SaveState, ChunksThatDoNotMatchTheStateAreRefused) {
    auto m = busy_machine();
    StateFileHeader header;
    std::vector<uint8_t> state;
    const std::vector<uint8_t> good = encode_state_file(*m);
    ASSERT_EQ(decode_state_file(good, header, state), StateRefusal::None);
    // The same header over no state ends where the chunks begin.
    const size_t first_chunk = encode_state_file(header, {}).size() - 4;
    struct Case {
        const char* name;
        size_t offset;  // from the first chunk: its kind, then its length
        uint8_t value;
    } cases[] = {
        {"an unknown kind", 0, 7},
        {"a fill of two bytes", 1, 2},
        {"a length past the end", 4, 0x7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = good;
        if (c.offset == 1) file[first_chunk] = 0;  // make it a fill
        file[first_chunk + c.offset] = c.value;
        const uint32_t crc = crc32_of(file.data(), file.size() - 4);
        for (size_t i = 0; i < 4; ++i) file[file.size() - 4 + i] = uint8_t(crc >> (8 * i));
        StateFileHeader h;
        std::vector<uint8_t> s;
        EXPECT_EQ(decode_state_file(file, h, s), StateRefusal::Damaged);
    }
}

TEST_F(SaveState, TheFileNamesTheImagesAndTheIplRom) {
    auto m = busy_machine();
    StateFileHeader header;
    std::vector<uint8_t> state;
    ASSERT_EQ(decode_state_file(encode_state_file(*m), header, state), StateRefusal::None);
    EXPECT_EQ(header.format_version, kStateFormatVersion);
    EXPECT_EQ(header.program_version, MIVODA_VERSION);
    EXPECT_EQ(header.ipl_rom_crc, crc32_of(m->bus.ipl_rom(), Bus::kIplRomSize));
    EXPECT_EQ(header.floppy_images[0], (dir / "disk.xdf").string());
    EXPECT_EQ(header.floppy_images[1], "");
    EXPECT_EQ(header.hard_disk_images[0], (dir / "hdd.hdf").string());
    EXPECT_EQ(state, capture_state(*m));
}

TEST_F(SaveState, ImagesComeBackByPathAndAMissingOneLeavesItsDriveEmpty) {
    auto m = busy_machine();
    const std::filesystem::path file = dir / "s.mvs";
    ASSERT_TRUE(save_state_file(*m, file));

    auto loaded = started();
    ASSERT_TRUE(load_state_file(*loaded, file));
    EXPECT_STREQ(loaded->floppy_drives.drive(0).image_path.data(), (dir / "disk.xdf").c_str());
    EXPECT_EQ(loaded->sasi.images[0], (dir / "hdd.hdf").string());
    EXPECT_TRUE(rec.messages.empty());

    std::filesystem::remove(dir / "disk.xdf");
    std::filesystem::remove(dir / "hdd.hdf");
    auto without = started();
    ASSERT_TRUE(load_state_file(*without, file));
    EXPECT_FALSE(without->floppy_drives.drive(0).has_disk());
    EXPECT_EQ(without->floppy_drives.drive(0).image_type, ImageType::None);
    EXPECT_EQ(without->sasi.images[0], "");
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(rec.messages[0], std::string(kMsgStateImageMissing.english) + "\n" + (dir / "disk.xdf").string());
    EXPECT_EQ(rec.messages[1], std::string(kMsgStateImageMissing.english) + "\n" + (dir / "hdd.hdf").string());
    // The guest hears of the ejection through the I/O controller.
    EXPECT_TRUE(without->irq.pending(Ioc::kIrqLevel));
}

// A copy of `file` with its header or state changed, every size and the CRC made
// right again: only what the case changes is wrong.
std::vector<uint8_t> remade(const std::vector<uint8_t>& file,
                            const std::function<void(StateFileHeader&)>& header_change,
                            const std::function<void(std::vector<uint8_t>&)>& state_change) {
    StateFileHeader header;
    std::vector<uint8_t> state;
    EXPECT_EQ(decode_state_file(file, header, state), StateRefusal::None);
    header_change(header);
    state_change(state);
    return encode_state_file(header, state);
}

TEST_F(SaveState, RefusedFilesLeaveTheMachineAsItWas) {
    auto source = busy_machine();
    const std::vector<uint8_t> good = encode_state_file(*source);
    const std::vector<StateSection> sections = state_sections(*source);
    auto at = [&](const char* mark) {
        for (const StateSection& s : sections)
            if (s.mark == mark) return s.offset;
        ADD_FAILURE() << mark;
        return size_t(0);
    };
    const size_t n = good.size();
    auto keep = [](auto&) {};

    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<Case> cases = {
        {"empty", {}, kMsgStateNotAState.english},
        {"another kind of file", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}, kMsgStateNotAState.english},
        {"another format version",
         remade(
             good, [](auto& h) { h.format_version = kStateFormatVersion + 1; }, keep),
         kMsgStateOtherVersion.english},
        // clang-format off
        {"a state one byte short", remade(good, [](auto&) {}, [](auto& s) { s.pop_back(); }), kMsgStateDoesNotFit.english},
        {"a state one byte long", remade(good, [](auto&) {}, [](auto& s) { s.push_back(0); }), kMsgStateDoesNotFit.english},
        // clang-format on
        {"a CPU with interrupt level 9",
         remade(
             good, [](auto&) {},
             [&](auto& s) {
                 // The level follows cycles, parked cycles, D0-D7, A0-A7, SSP, SR, flags, X, PC.
                 const size_t level = at("CPU ") + 4 + 4 + 64 + 4 + 4 + 4 + 4 + 4;
                 s[level] = 9;
             }),
         kMsgStateDoesNotFit.english},
        {"a component out of step",
         // clang-format off
         remade(good, [](auto&) {}, [&](auto& s) { s[at("MFP ") - 4] = 'X'; }), kMsgStateDoesNotFit.english},
        {"a path with a NUL", remade(good, [](auto& h) { h.floppy_images[0] = std::string("a\0b", 3); }, keep),
         // clang-format on
         kMsgStateDamaged.english},
    };
    // Cut short anywhere: in the magic, the header, the compressed state, the CRC.
    for (size_t length :
         {size_t(1), size_t(7), size_t(8), size_t(11), size_t(12), size_t(40), n / 2, n - 5, n - 4, n - 1}) {
        const char* message = length < sizeof kStateMagic ? kMsgStateNotAState.english : kMsgStateDamaged.english;
        cases.push_back({"cut to " + std::to_string(length),
                         std::vector<uint8_t>(good.begin(), good.begin() + long(length)), message});
    }
    // One flipped bit anywhere past the magic and the version.
    for (size_t offset : {size_t(12), size_t(20), size_t(60), n / 3, n / 2, n - 5, n - 4, n - 1}) {
        std::vector<uint8_t> bytes = good;
        bytes[offset] ^= 0x10;
        cases.push_back({"bit flipped at " + std::to_string(offset), bytes, kMsgStateDamaged.english});
    }
    {
        std::vector<uint8_t> bytes = good;
        bytes[0] ^= 0x01;
        cases.push_back({"a wrong magic", bytes, kMsgStateNotAState.english});
        bytes = good;
        bytes[8] ^= 0x10;  // a version far newer than this program's
        cases.push_back({"a wrong version", bytes, kMsgStateOtherVersion.english});
    }

    auto m = busy_machine();
    frames(*m, 3);  // unlike the source
    const std::vector<uint8_t> before = capture_state(*m);
    const std::string fdd = m->floppy_drives.drive(0).image_path.data();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / "bad.mvs";
        write_file(file, c.bytes);
        rec.messages.clear();
        EXPECT_FALSE(load_state_file(*m, file));
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0], std::string(c.message) + "\n" + file.string());
        EXPECT_TRUE(capture_state(*m) == before);
        EXPECT_EQ(m->floppy_drives.drive(0).image_path.data(), fdd);
    }
    // Nothing there, or a directory.
    for (const std::filesystem::path& file : {dir / "missing.mvs", dir.path()}) {
        rec.messages.clear();
        EXPECT_FALSE(load_state_file(*m, file));
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0], std::string(kMsgStateCannotRead.english) + "\n" + file.string());
        EXPECT_TRUE(capture_state(*m) == before);
    }
    // The good file still loads into that machine.
    write_file(dir / "good.mvs", good);
    EXPECT_TRUE(load_state_file(*m, dir / "good.mvs"));
    EXPECT_TRUE(capture_state(*m) == capture_state(*source));
}

// States with valid CRCs whose device fields are garbage: each is refused with the
// machine untouched, or loads and runs; neither ever takes the program down.
TEST_F(SaveState, GarbageInADevicesFieldsIsRefusedOrRunsButNeverBreaksTheProgram) {
    auto source = busy_machine();
    const StateFileHeader header = state_header(*source);
    const std::vector<uint8_t> good = capture_state(*source);
    std::vector<StateSection> devices;
    for (const StateSection& s : state_sections(*source))
        if (s.mark != "BUS " && s.mark != "TVRM" && s.mark != "GVRM" && s.mark != "SRAM" && s.mark != "END ")
            devices.push_back(s);

    auto m = started();
    uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int refused = 0, loaded = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> state = good;
        const StateSection& s = devices[next() % devices.size()];
        for (int k = 0; k < 4; ++k) state[s.offset + next() % s.size] = uint8_t(next());
        test::write_file(dir / "garbage.mvs", encode_state_file(header, state));
        const std::vector<uint8_t> before = capture_state(*m);
        rec.messages.clear();
        if (load_state_file(*m, dir / "garbage.mvs")) {
            ++loaded;
            frames(*m, 3);
        } else {
            ++refused;
            EXPECT_EQ(rec.messages.size(), 1u);
            EXPECT_TRUE(capture_state(*m) == before) << s.mark;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
}

TEST_F(SaveState, AStateOfAnotherIplRomLoadsOnlyAfterTheUserSaysYes) {
    auto source = busy_machine();
    StateFileHeader header = state_header(*source);
    header.ipl_rom_crc ^= 1;
    write_file(dir / "other.mvs", encode_state_file(header, capture_state(*source)));

    auto m = started();
    frames(*m, 5);
    const std::vector<uint8_t> before = capture_state(*m);
    rec.answers = {false};
    EXPECT_FALSE(load_state_file(*m, dir / "other.mvs"));
    ASSERT_EQ(rec.questions.size(), 1u);
    EXPECT_EQ(rec.questions[0], kMsgStateOtherIplRom.english);
    EXPECT_TRUE(capture_state(*m) == before);
    EXPECT_TRUE(rec.messages.empty());

    rec.answers = {true};
    EXPECT_TRUE(load_state_file(*m, dir / "other.mvs"));
    EXPECT_EQ(rec.questions.size(), 2u);
    EXPECT_TRUE(capture_state(*m) == capture_state(*source));

    // The same ROM asks nothing.
    write_file(dir / "same.mvs", encode_state_file(*source));
    EXPECT_TRUE(load_state_file(*m, dir / "same.mvs"));
    EXPECT_EQ(rec.questions.size(), 2u);
}

TEST_F(SaveState, AStateForAnotherSoundSetupLoadsWithTheStreamStartedAfresh) {
    auto m = busy_machine();
    const std::vector<uint8_t> saved = capture_state(*m);
    // The same machine with a larger host buffer: the sound chips' state travels,
    // the stream goes on from the state's instant at this run's latency.
    auto other = std::make_unique<Machine>(host, dir.path());
    other->load_configuration();
    other->settings.BufferSize = 100;
    ASSERT_TRUE(other->start());
    other->rtc.start_at(LocalTime{1999, 1, 1, 5, 0, 0, 0});  // the state's clock replaces it
    ASSERT_TRUE(apply_state(*other, saved.data(), saved.size()));
    EXPECT_EQ(other->mixer.latency_frames(), Mixer::latency_frames_for(uint32_t(other->settings.SampleRate), 100));
    EXPECT_EQ(other->mixer.frames_made(), Mixer::frames_at(other->clock.now(), other->mixer.rate()));
    frames(*m, 10);
    frames(*other, 10);
    // What the guest sees goes on alike, the clock included.
    const auto a = parts(*m), b = parts(*other);
    for (const char* mark : {"BUS ", "MFP ", "CPU "}) EXPECT_TRUE(a.at(mark) == b.at(mark)) << mark;
}

TEST_F(SaveState, SavingNeedsARunningMachineAndAWritablePlace) {
    auto idle = std::make_unique<Machine>(host, dir.path());
    EXPECT_FALSE(save_state_file(*idle, dir / "idle.mvs"));
    EXPECT_FALSE(load_state_file(*idle, dir / "idle.mvs"));
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(rec.messages[0], kMsgStateNotRunning.english);
    EXPECT_FALSE(std::filesystem::exists(dir / "idle.mvs"));

    auto m = started();
    rec.messages.clear();
    const std::filesystem::path nowhere = dir / "no" / "such" / "dir.mvs";
    EXPECT_FALSE(save_state_file(*m, nowhere));
    ASSERT_EQ(rec.messages.size(), 1u);
    // The message and the path, then, on a line of its own, what the host said, if anything.
    const std::string expected = std::string(kMsgStateSaveFailed.english) + "\n" + nowhere.string();
    EXPECT_EQ(rec.messages[0].substr(0, expected.size()), expected);
    const std::string rest = rec.messages[0].substr(std::min(expected.size(), rec.messages[0].size()));
    EXPECT_TRUE(rest.empty() || rest[0] == '\n') << rest;
}

TEST_F(SaveState, SlotFilesLiveInTheProgramDirectory) {
    auto m = started();
    for (int slot = 1; slot <= kStateSlots; ++slot)
        EXPECT_EQ(state_slot_file(*m, slot), dir / ("state" + std::to_string(slot) + ".mvs"));
}

// ---- the images a state names ----

std::optional<ImageIdentity> identity_of(const std::filesystem::path& path) {
    ImageIdentity id;
    return image_file_identity(path.c_str(), id) ? std::optional<ImageIdentity>(id) : std::nullopt;
}

std::string refused(const std::filesystem::path& path, const std::string& reason) {
    return std::string(kMsgStateImageRefused.english) + "\n" + path.string() + "\n" + reason;
}

std::string changed_question(const std::filesystem::path& path) {
    return std::string(kMsgStateImageChanged.english) + "\n" + path.string();
}

// A state whose CRC is right but whose paths name files that are no images: each
// stays out of its drive with one message naming it and why, whatever the user
// would answer, and the guest's writes reach none of them.
TEST_F(SaveState, FilesThatAreNoImagesStayOutOfTheirDrives) {
    auto source = busy_machine();
    const std::vector<uint8_t> good = encode_state_file(*source);
    const std::filesystem::path profile = dir / ".profile", fifo = dir / "pipe.xdf", sub = dir / "sub.xdf",
                                small = dir / "small.xdf";
    test::write_text(profile, "export PATH=/usr/bin\n");  // a shell's start-up file
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(sub);
    write_file(small, std::vector<uint8_t>(kRawImageSize / 2, 0xE5));
    struct Case {
        const char* what;
        bool floppy;
        std::filesystem::path path;
        ImageProblem problem;
    } cases[] = {
        {"a text file as a floppy", true, profile, ImageProblem::WrongSize},
        {"a FIFO as a floppy", true, fifo, ImageProblem::NotRegular},
        {"a directory as a floppy", true, sub, ImageProblem::NotRegular},
        {"a floppy image of another size", true, small, ImageProblem::WrongSize},
        {"a text file as a hard disk", false, profile, ImageProblem::WrongSize},
        {"a FIFO as a hard disk", false, fifo, ImageProblem::NotRegular},
        {"a directory as a hard disk", false, sub, ImageProblem::NotRegular},
    };
    const std::vector<uint8_t> profile_bytes = read_file(profile), small_bytes = read_file(small);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state says the contents are the file's own, so no question stands in the way.
        write_file(dir / "crafted.mvs", remade(
                                            good,
                                            [&](StateFileHeader& h) {
                                                if (c.floppy) {
                                                    h.floppy_images[0] = c.path.string();
                                                    h.floppy_image_ids[0] = identity_of(c.path);
                                                } else {
                                                    h.hard_disk_images[0] = c.path.string();
                                                    h.hard_disk_ids[0] = identity_of(c.path);
                                                }
                                            },
                                            [](auto&) {}));
        auto m = started();
        rec.messages.clear();
        rec.questions.clear();
        rec.answers = {true, true, true};
        ASSERT_TRUE(load_state_file(*m, dir / "crafted.mvs"));
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0], refused(c.path, image_problem_text(c.problem, Language::English)));
        EXPECT_TRUE(rec.questions.empty());
        if (c.floppy) {
            EXPECT_FALSE(m->floppy_drives.drive(0).has_disk());
            EXPECT_EQ(guest_floppy_write(*m, 0)[0] & 0xC8, 0x48) << "not ready";
        } else {
            EXPECT_EQ(m->sasi.images[0], "");
            EXPECT_NE(guest_disk_write(*m, 0, 0, 1), 0);
        }
        frames(*m, 2);
        EXPECT_EQ(read_file(profile), profile_bytes);
        EXPECT_EQ(read_file(small), small_bytes);
    }
}

// The user went on writing to the images after the save, or the state is too old
// to say what they held: the user decides whether each goes back.
TEST_F(SaveState, AnImageChangedSinceTheSaveGoesBackOnlyWhenTheUserSaysSo) {
    auto source = busy_machine();
    const std::filesystem::path file = dir / "s.mvs", old = dir / "old.mvs";
    const std::filesystem::path floppy = dir / "disk.xdf", disk = dir / "hdd.hdf";
    ASSERT_TRUE(save_state_file(*source, file));
    {
        // The same machine as the oldest version saved it, which named no contents.
        StateFileHeader header;
        std::vector<uint8_t> state;
        ASSERT_EQ(decode_state_file(read_file(file), header, state), StateRefusal::None);
        header.format_version = kOldestStateFormatVersion;
        write_file(old, encode_state_file(header, capture_state(*source, kOldestStateFormatVersion)));
    }
    // Unchanged images go back without a word.
    auto same = started();
    ASSERT_TRUE(load_state_file(*same, file));
    EXPECT_TRUE(rec.questions.empty());
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_TRUE(same->floppy_drives.drive(0).has_disk());

    EXPECT_EQ(guest_floppy_write(*source, 0)[0], 0x00);
    EXPECT_EQ(guest_disk_write(*source, 0, 2, 1, 0x11), 0);
    struct Case {
        const char* what;
        std::filesystem::path state;
        bool yes;
    } cases[] = {
        {"changed, the user says yes", file, true},
        {"changed, the user says no", file, false},
        {"an old state, the user says yes", old, true},
        {"an old state, the user says no", old, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = started();
        rec.messages.clear();
        rec.questions.clear();
        rec.answers = {c.yes, c.yes};
        ASSERT_TRUE(load_state_file(*m, c.state));
        EXPECT_EQ(rec.questions, (std::vector<std::string>{changed_question(floppy), changed_question(disk)}));
        EXPECT_EQ(m->floppy_drives.drive(0).has_disk(), c.yes);
        EXPECT_EQ(m->sasi.images[0], c.yes ? disk.string() : "");
        if (c.yes) {
            EXPECT_TRUE(rec.messages.empty());
        } else {
            EXPECT_EQ(rec.messages, (std::vector<std::string>{refused(floppy, kMsgStateImageDeclined.english),
                                                              refused(disk, kMsgStateImageDeclined.english)}));
        }
    }
}

// An image made read-only since the save (its permission bits, or its file
// system) is write protected after the load: the guest's writes are refused as
// writes to a protected disk and the files keep their bytes, for root too.
TEST_F(SaveState, AnImageMadeReadOnlySinceTheSaveIsWriteProtected) {
    enum Change { kPermissions, kMount };
    for (Change change : {kPermissions, kMount}) {
        SCOPED_TRACE(change == kPermissions ? "permission bits" : "read-only file system");
        for (const char* name : {"disk.xdf", "hdd.hdf"}) std::filesystem::remove(dir / name);
        auto source = busy_machine();
        ASSERT_FALSE(source->floppy_drives.drive(0).write_protect);
        ASSERT_TRUE(save_state_file(*source, dir / "s.mvs"));
        auto m = started();
        std::unique_ptr<test::ReadOnlyMount> mount;
        if (change == kPermissions) {
            for (const char* name : {"disk.xdf", "hdd.hdf"})
                std::filesystem::permissions(dir / name, std::filesystem::perms::owner_read);
        } else {
            mount = std::make_unique<test::ReadOnlyMount>(dir.path());
            if (!mount->mounted()) continue;  // no mounts here
        }
        const std::vector<uint8_t> floppy = read_file(dir / "disk.xdf"), disk = read_file(dir / "hdd.hdf");
        rec.messages.clear();
        ASSERT_TRUE(load_state_file(*m, dir / "s.mvs"));
        EXPECT_TRUE(rec.messages.empty());
        EXPECT_TRUE(m->floppy_drives.drive(0).write_protect);
        const std::vector<uint8_t> result = guest_floppy_write(*m, 0);
        EXPECT_EQ(result[0], 0x40);
        EXPECT_EQ(result[1], 0x02) << "not writable";
        EXPECT_EQ(guest_disk_write(*m, 0, 1, 1), Sasi::kStatusCheck);
        frames(*m, 2);
        EXPECT_EQ(read_file(dir / "disk.xdf"), floppy);
        EXPECT_EQ(read_file(dir / "hdd.hdf"), disk);
    }
}

// One file in both floppy drives (by its name or another link to it) would lose
// what each drive writes: it goes into the first drive only.
TEST_F(SaveState, OneFileInBothFloppyDrivesGoesIntoTheFirstOnly) {
    auto source = busy_machine();
    ASSERT_TRUE(create_blank_image((dir / "other.xdf").c_str()));
    ASSERT_TRUE(source->floppy_drives.insert(1, (dir / "other.xdf").string(), false, ImageType::Raw));
    frames(*source, FloppyDrives::kInsertionFrames + 1);
    const std::vector<uint8_t> good = encode_state_file(*source);
    std::filesystem::create_hard_link(dir / "disk.xdf", dir / "link.xdf");
    for (const char* name : {"disk.xdf", "link.xdf"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = dir / name;
        write_file(dir / "crafted.mvs", remade(
                                            good,
                                            [&](StateFileHeader& h) {
                                                h.floppy_images[1] = path.string();
                                                h.floppy_image_ids[1] = h.floppy_image_ids[0];
                                            },
                                            [](auto&) {}));
        auto m = started();
        rec.messages.clear();
        ASSERT_TRUE(load_state_file(*m, dir / "crafted.mvs"));
        EXPECT_EQ(rec.messages, std::vector<std::string>{refused(path, kMsgStateImageInOtherDrive.english)});
        EXPECT_TRUE(m->floppy_drives.drive(0).has_disk());
        EXPECT_FALSE(m->floppy_drives.drive(1).has_disk());
    }
}

// Random states and random paths: each is refused with the machine as it was, or
// loads and runs, and then the guest's writes reach only images the state named
// that passed their checks, never growing them.
TEST_F(SaveState, RandomStatesAndPathsAreRefusedOrRunButWriteNoOtherFile) {
    namespace fs = std::filesystem;
    auto source = busy_machine();
    ASSERT_TRUE(create_blank_image((dir / "other.xdf").c_str()));
    ASSERT_TRUE(source->floppy_drives.insert(1, (dir / "other.xdf").string(), false, ImageType::Raw));
    frames(*source, FloppyDrives::kInsertionFrames + 1);
    const std::vector<uint8_t> good = encode_state_file(*source);
    StateFileHeader good_header;
    std::vector<uint8_t> good_state;
    ASSERT_EQ(decode_state_file(good, good_header, good_state), StateRefusal::None);
    std::vector<StateSection> drives;
    for (const StateSection& s : state_sections(*source))
        if (s.mark == "FDC " || s.mark == "SASI") drives.push_back(s);

    const fs::path sandbox = dir / "sandbox";
    fs::create_directory(sandbox);
    test::write_text(sandbox / ".profile", "export PATH=/usr/bin\n");
    write_file(sandbox / "random.d88", test::pattern_bytes(kRawImageSize, 5));
    write_file(sandbox / "random.dim", test::pattern_bytes(kRawImageSize, 6));
    write_file(sandbox / "short.xdf", std::vector<uint8_t>(1000, 0xE5));
    write_file(sandbox / "copy.xdf", std::vector<uint8_t>(kRawImageSize, 0xE5));
    write_file(sandbox / "copy.d88", test::make_d88({test::d88_standard_track(0, 0)}));
    write_file(sandbox / "disk.hdf", std::vector<uint8_t>(16 * Sasi::kSectorSize, 0));
    write_file(sandbox / "odd.hdf", std::vector<uint8_t>(16 * Sasi::kSectorSize + 19, 0));
    ASSERT_EQ(::mkfifo((sandbox / "pipe").c_str(), 0600), 0);
    fs::create_directory(sandbox / "sub");
    // clang-format off
    std::vector<std::string> candidates = {"", "no-such-file", "/dev/zero", "/dev/null",
                                           (dir / "disk.xdf").string(), (dir / "hdd.hdf").string(),
                                           (dir / "other.xdf").string(), (dir / "crafted.mvs").string()};
    // clang-format on
    for (const char* name : {".profile", "random.d88", "random.dim", "short.xdf", "copy.xdf", "copy.d88", "disk.hdf",
                             "odd.hdf", "pipe", "sub"})
        candidates.push_back((sandbox / name).string());

    // Every regular file of the test's directory, by size and modification time.
    struct Seen {
        uintmax_t size;
        fs::file_time_type time;
        bool operator==(const Seen&) const = default;
    };
    auto files = [&] {
        std::map<std::string, Seen> out;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.is_regular_file() && e.path().filename() != "crafted.mvs")
                out[e.path().string()] = Seen{e.file_size(), e.last_write_time()};
        return out;
    };

    uint32_t seed = 68000;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto m = started();
    int refused_count = 0, loaded = 0, written = 0;
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> file;
        const uint32_t kind = next() % 3;
        if (kind == 0) {
            file = good;
        } else {
            StateFileHeader h = good_header;
            auto paths = [](StateFileHeader& x) {
                std::vector<std::pair<std::string*, std::optional<ImageIdentity>*>> v;
                for (int d = 0; d < 2; ++d) {
                    v.push_back({&x.floppy_images[size_t(d)], &x.floppy_image_ids[size_t(d)]});
                    v.push_back({&x.floppy_pending[size_t(d)], &x.floppy_pending_ids[size_t(d)]});
                }
                for (int i = 0; i < Sasi::kImages; ++i)
                    v.push_back({&x.hard_disk_images[size_t(i)], &x.hard_disk_ids[size_t(i)]});
                return v;
            };
            for (auto [path, id] : paths(h)) {
                if (next() % 4 != 0) continue;
                *path = candidates[next() % candidates.size()];
                switch (next() % 3) {
                case 0: *id = std::nullopt; break;
                case 1: *id = identity_of(*path); break;
                default: *id = ImageIdentity{next(), next()}; break;
                }
            }
            std::vector<uint8_t> state = good_state;
            const StateSection& s = drives[next() % drives.size()];
            for (uint32_t k = next() % 4; k > 0; --k) state[s.offset + next() % s.size] = uint8_t(next());
            file = encode_state_file(h, state);
        }
        if (kind != 1) {
            // Bytes changed anywhere past the magic, the CRC made right again.
            for (uint32_t k = 1 + next() % 6; k > 0; --k) file[12 + next() % (file.size() - 16)] = uint8_t(next());
            const uint32_t crc = crc32_of(file.data(), file.size() - 4);
            for (size_t i = 0; i < 4; ++i) file[file.size() - 4 + i] = uint8_t(crc >> (8 * i));
        }
        write_file(dir / "crafted.mvs", file);
        rec.answers.clear();
        for (int i = 0; i < 24; ++i) rec.answers.push_back(next() % 2 == 0);
        const auto before = files();
        const std::vector<uint8_t> state_before = capture_state(*m);
        rec.messages.clear();
        if (!load_state_file(*m, dir / "crafted.mvs")) {
            ++refused_count;
            EXPECT_TRUE(capture_state(*m) == state_before);
            continue;
        }
        ++loaded;
        frames(*m, 2);
        for (int d = 0; d < 2; ++d) guest_floppy_write(*m, d, uint8_t(next()));
        for (int id = 0; id < 2; ++id) guest_disk_write(*m, id, next() % 20, uint8_t(1 + next() % 3), uint8_t(next()));
        frames(*m, 1);
        std::set<std::string> named;
        for (int d = 0; d < 2; ++d) {
            named.insert(m->floppy_drives.drive(d).image_path.data());
            named.insert(m->floppy_drives.drive(d).pending_path.data());
        }
        for (const std::string& p : m->sasi.images) named.insert(p);
        const auto after = files();
        for (const auto& [path, seen] : before) {
            const auto now = after.find(path);
            ASSERT_NE(now, after.end()) << path << " is gone";
            if (now->second == seen) continue;
            ++written;
            EXPECT_TRUE(named.count(path)) << path << " was written but is no image in use";
            EXPECT_EQ(now->second.size, seen.size) << path;
        }
        for (const auto& [path, seen] : after) EXPECT_TRUE(before.count(path)) << path << " was made";
    }
    EXPECT_GT(refused_count, 0);
    EXPECT_GT(loaded, 0);
    EXPECT_GT(written, 0) << "the guest's writes never reached an image";
}

}  // namespace
}  // namespace mivoda
