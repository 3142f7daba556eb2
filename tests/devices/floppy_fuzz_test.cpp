// Random and mutated floppy images through insertion and sector reads and writes,
// against a small reference model of where each format keeps a sector; and random
// command streams through the controller. Seeded, bounded, a few seconds at most.
//
// What must hold: nothing crashes or touches memory outside its buffers (run this
// under the sanitizer build too), a read succeeds exactly when the model has the
// sector wholly inside the file and within the buffer and then delivers its bytes,
// a write changes nothing but the addressed sector's bytes, and no file changes size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "devices/floppy_fixtures.h"
#include "devices/floppy_image.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using Rng = std::mt19937_64;

// Gives a number from 0 to n - 1, or 0 when n is 0, where the modulo would divide by zero. The n
// == 0 path draws nothing from the generator.
uint64_t pick(Rng& rng, uint64_t n) { return n ? rng() % n : 0; }
// Random entries in a caller's list are drawn while that list is built, before the choice is made,
// so they advance the generator even when another entry is picked.
template <typename T, size_t N>
T pick_of(Rng& rng, const T (&v)[N]) {
    return v[pick(rng, N)];
}

// ---- reference model ----

struct Region {
    // A byte range counted from the start of the file. The format models below don't hold it
    // against the file's length; the caller does that afterwards.
    uint64_t offset = 0;
    uint64_t size = 0;
};

// N, HD and PCN play no part here: a raw image is addressed by C, H and R alone.
std::optional<Region> model_raw(const SectorAddress& a) {
    if (a.c > 76 || a.h > 1 || a.r < 1 || a.r > 8) return std::nullopt;
    // Sixteen sectors to a cylinder, eight to a side. C=1, H=1, R=3 gives (16 + 8 + 2) * 1024 =
    // 26624.
    return Region{(uint64_t(a.c) * 16 + uint64_t(a.h) * 8 + a.r - 1) * 1024, 1024};
}

// `header` is the first 256 bytes of the file, zero-filled if the file is shorter: byte 0 selects
// the geometry and byte 1 + track says whether that track is present. Reads and writes accept
// different ranges of R, hence `write`.
std::optional<Region> model_dim(const std::array<uint8_t, 256>& header, const SectorAddress& a, bool write) {
    struct G {
        // `sectors` is what a track holds in the file; `read_max` and `write_max` are the highest
        // R accepted. They differ for types 1 and 3, where a read takes R up to 18 and a write
        // stops at 9.
        int type, sectors, size, n, read_max, write_max;
    };
    static const G table[] = {{0, 8, 1024, 3, 8, 8},
                              {1, 9, 1024, 3, 18, 9},
                              {2, 15, 512, 2, 15, 15},
                              {3, 9, 1024, 3, 18, 9},
                              {9, 18, 512, 2, 18, 18}};
    const G* g = nullptr;
    for (const G& row : table)
        if (row.type == header[0]) g = &row;
    // An unknown type has no sectors at all, and N must be the geometry's own. The limits on C and
    // H keep the track number at 169 or below, so the flag looked up next is at most header[170].
    if (!g || a.n != g->n || a.c > 84 || a.h > 1) return std::nullopt;
    if (a.r < 1 || a.r > (write ? g->write_max : g->read_max)) return std::nullopt;
    const int track = a.c * 2 + a.h;
    // An absent track can't be accessed, yet it still takes up its room: the offset below is
    // worked out from the track number and doesn't skip missing tracks.
    if (header[size_t(1 + track)] == 0) return std::nullopt;
    // Reads of R 10 to 18 on types 1 and 3 fold back onto sectors 1 to 9 of the same track.
    const int r = a.r > g->sectors ? a.r - g->sectors : a.r;
    // Type 1, C=1, H=0, R=12 on a read: track 2, R folded to 3, so 256 + (2 * 9 + 2) * 1024 =
    // 20736.
    return Region{256 + (uint64_t(track) * uint64_t(g->sectors) + uint64_t(r - 1)) * uint64_t(g->size),
                  uint64_t(g->size)};
}

// One sector record found in a D88 track. R = 0 marks an unused slot, which is why the lookup
// refuses R = 0. Slots are numbered from 1, so element 0 of a row stays empty.
struct ModelSlot {
    int c = 0, h = 0, r = 0;
    uint64_t size = 0, offset = 0;
};
using ModelD88 = std::vector<std::array<ModelSlot, 30>>;

// Walks the track offsets and record headers as they stand in the file, one row per track. A file
// under 688 bytes (0x20 + 164 * 4, the end of the offset table) yields an empty table.
ModelD88 model_d88_table(const std::vector<uint8_t>& file) {
    ModelD88 table(164);
    if (file.size() < 688) return table;
    for (int t = 0; t < 164; ++t) {
        const uint64_t off = test::get_le32(file, 0x20 + 4 * size_t(t));
        // A track ends where the next table entry begins, or at the end of the file if that entry
        // is 0 or there is none. A track stored after its successor therefore has off >= end and
        // counts as missing.
        const uint64_t next = t < 163 ? test::get_le32(file, 0x20 + 4 * size_t(t + 1)) : 0;
        const uint64_t end = next ? next : file.size();
        // Track offsets inside the 0x2A0 bytes of the shortest header mean no track.
        if (off < 0x2A0 || off >= end) continue;
        uint64_t p = off;
        // At most 29 records are kept; later ones in the track are ignored. The generator makes up
        // to 33 to go past this limit.
        for (int j = 1; j <= 29; ++j) {
            // Needed besides the check against `end`, because a corrupt next offset can put `end`
            // beyond the file. Just the 16-byte header must fit here; data that runs past the end
            // of the file is rejected when the sector is accessed.
            if (p + 16 > file.size()) break;
            ModelSlot& s = table[size_t(t)][size_t(j)];
            s.c = file[p];
            s.h = file[p + 1];
            s.r = file[p + 2];
            // The length comes from the record's size field, not from N, so the two may disagree.
            s.size = uint64_t(file[p + 14] | (file[p + 15] << 8));
            s.offset = p + 16;
            p += 16 + s.size;
            if (p >= end) break;
        }
    }
    return table;
}

// The row comes from where the head is (PCN and HD), while C, H and R are compared with the
// recorded IDs. C may thus differ from PCN and still match.
std::optional<Region> model_d88(const ModelD88& table, const SectorAddress& a) {
    const int row = a.pcn * 2 + a.hd;
    if (row >= 164 || a.r == 0) return std::nullopt;
    // The search starts at slot R and wraps from 29 to 1, so R=5 tries 5 to 29, then 1 to 4. With
    // duplicate IDs this order decides which one is found. R above 29 starts at slot 1.
    int j = a.r <= 29 ? a.r : 1;
    for (int k = 0; k < 29; ++k) {
        const ModelSlot& s = table[size_t(row)][size_t(j)];
        if (s.r == a.r && s.c == a.c && s.h == a.h) {
            // An oversized match ends the search as a failure; a later duplicate of usable size is
            // not tried.
            if (s.size > 2048) return std::nullopt;
            return Region{s.offset, s.size};
        }
        j = j == 29 ? 1 : j + 1;
    }
    return std::nullopt;
}

// The whole file, read in one go (the comparisons after every write add up).
std::vector<uint8_t> slurp(const std::string& path) {
    // A file that can't be opened gives an empty vector, the same as an empty file.
    std::vector<uint8_t> v;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return v;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // ftell returns -1 on failure, which would turn into a huge size without the max.
    v.resize(size_t(std::max(size, 0L)));
    v.resize(std::fread(v.data(), 1, v.size(), f));
    std::fclose(f);
    return v;
}

// ---- image generators ----

struct Image {
    // The name is just the file name in the test directory; the format is passed on through
    // `type`. `bytes` keeps the contents as generated, for comparison with the file later.
    std::string name;
    ImageType type;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> random_bytes(Rng& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

Image random_raw(Rng& rng) {
    // Lengths on and beside sector boundaries. With 5000 bytes, sectors 1 to 4 fit (4096 bytes)
    // and the fifth, which would end at 5120, must be refused.
    const size_t sizes[] = {
        0, 1, 1023, 1024, 5000, 737280, 737281, kRawImageSize - 1, kRawImageSize, kRawImageSize + 77};
    return {"fuzz.xdf", ImageType::Raw, random_bytes(rng, pick_of(rng, sizes))};
}

Image random_dim(Rng& rng) {
    // The five types the model knows, two it doesn't, and one drawn at random.
    const uint8_t types[] = {0, 1, 2, 3, 9, 4, 0xFF, uint8_t(rng())};
    const uint8_t type = pick_of(rng, types);
    // Up to the full 170 tracks of the largest geometry, often cut short.
    const size_t full = 256 + 170 * 9 * 1024;
    const size_t sizes[] = {0, 10, 255, 256, 300, 256 + 8 * 1024 * 3, size_t(pick(rng, full)), full};
    std::vector<uint8_t> file = random_bytes(rng, pick_of(rng, sizes));
    if (!file.empty()) file[0] = type;
    // Flags: mostly present, some absent.
    for (size_t i = 1; i < std::min<size_t>(file.size(), 171); ++i) file[i] = pick(rng, 4) ? 1 : 0;
    return {"fuzz.dim", ImageType::Dim, file};
}

Image random_d88(Rng& rng) {
    std::vector<test::D88Track> tracks;
    const int track_count = int(pick(rng, 8)) + 1;
    for (int k = 0; k < track_count; ++k) {
        test::D88Track t;
        // Three in four tracks land among the first six, which makes neighbours, repeats and
        // reversed order common. When an index repeats, its table entry points to the last copy
        // and the earlier records are left without an entry of their own.
        t.index = int(pick(rng, 4) == 0 ? pick(rng, 164) : pick(rng, 6));
        const int records = int(pick(rng, 34));
        const uint16_t sizes[] = {0, 1, 128, 256, 512, 1024, 1024, 2048, 2049, 4096, uint16_t(pick(rng, 3000))};
        for (int r = 0; r < records; ++r) {
            test::D88Record rec;
            // C, H and R are mostly right for the track and slot, and otherwise random, so the
            // lookup meets mismatches and duplicates too. N is drawn independently of the data
            // size.
            rec.c = uint8_t(pick(rng, 3) ? t.index / 2 : rng());
            rec.h = uint8_t(pick(rng, 3) ? t.index % 2 : rng());
            rec.r = uint8_t(pick(rng, 4) ? r + 1 : rng());
            rec.n = uint8_t(pick(rng, 6));
            rec.data_size = pick_of(rng, sizes);
            t.records.push_back(rec);
        }
        tracks.push_back(t);
    }
    std::vector<uint8_t> file = test::make_d88(tracks, pick(rng, 5) == 0, uint32_t(rng()));
    // Mutations: track offsets anywhere, corrupted sizes and IDs, cuts, junk.
    const int mutations = int(pick(rng, 6));
    for (int k = 0; k < mutations; ++k) {
        switch (pick(rng, 5)) {
        case 0: {
            // clang-format off
            const uint32_t values[] = {0,      0x20,  0x29F,         0x2A0,
                                       0x2B0,  uint32_t(file.size()), uint32_t(file.size() - 1),
                                       uint32_t(pick(rng, file.size())), uint32_t(rng()), 0xFFFFFFFF};
            // clang-format on
            test::put_le32(file, 0x20 + 4 * size_t(pick(rng, 164)), pick_of(rng, values));
            break;
        }
        case 1:
            // Aims at the records behind the header; an earlier cut may have left none, hence the
            // check.
            if (file.size() > 0x2B0) file[0x2B0 + pick(rng, file.size() - 0x2B0)] = uint8_t(rng());
            break;
        case 2: file[pick(rng, file.size())] = uint8_t(rng()); break;
        case 3: file.resize(size_t(pick(rng, file.size() + 1))); break;
        default: {
            // Trailing junk is not inert: a track with no following offset runs to the end of the
            // file, so its walk can go on into these bytes.
            const std::vector<uint8_t> junk = random_bytes(rng, size_t(pick(rng, 5000)));
            file.insert(file.end(), junk.begin(), junk.end());
            break;
        }
        }
        if (file.empty()) break;
    }
    return {pick(rng, 2) ? "fuzz.d88" : "fuzz.88D", ImageType::D88, file};
}

// One in six is raw, two in six DIM and half D88, the format with the most structure to get wrong.
Image random_image(Rng& rng) {
    switch (pick(rng, 6)) {
    case 0: return random_raw(rng);
    case 1:
    case 2: return random_dim(rng);
    default: return random_d88(rng);
    }
}

// ---- image-level fuzz ----

// The addresses worth asking: the edges of every format's ranges, the sector IDs
// the model has for D88 images, and random ones.
std::vector<SectorAddress> probes(Rng& rng, const Image& img, const ModelD88& d88) {
    std::vector<SectorAddress> v;
    if (img.type == ImageType::D88) {
        for (int row = 0; row < 164; ++row)
            for (int j = 1; j <= 29; ++j) {
                const ModelSlot& s = d88[size_t(row)][size_t(j)];
                if (s.r == 0) continue;
                v.push_back(
                    {uint8_t(s.c), uint8_t(s.h), uint8_t(s.r), uint8_t(rng()), uint8_t(row & 1), uint8_t(row / 2)});
            }
        // PCN mostly stays within 0 to 3, near the populated tracks, and C agrees with it about
        // half the time. R runs from 0 to 34, past both ends of the slot range.
        for (int k = 0; k < 150; ++k) {
            const uint8_t pcn = uint8_t(pick(rng, 8) ? pick(rng, 4) : rng());
            v.push_back({uint8_t(pick(rng, 2) ? pcn : rng()), uint8_t(pick(rng, 3)), uint8_t(pick(rng, 35)),
                         uint8_t(rng()), uint8_t(pick(rng, 2)), pcn});
        }
        return v;
    }
    // 76/77 is the cylinder limit of raw images and 84/85 that of DIM. HD and PCN are random below
    // because neither format's model uses them.
    const uint8_t cs[] = {0, 1, 40, 76, 77, 84, 85, 255};
    const uint8_t hs[] = {0, 1, 2};
    const uint8_t rs[] = {0, 1, 8, 9, 10, 15, 16, 18, 19};
    const uint8_t ns[] = {0, 2, 3, 4};
    for (uint8_t c : cs)
        for (uint8_t h : hs)
            for (uint8_t r : rs)
                for (uint8_t n : ns) v.push_back({c, h, r, n, uint8_t(pick(rng, 2)), uint8_t(rng())});
    return v;
}

TEST(FloppyFuzz, SectorAccessMatchesTheModelAndWritesStayInTheirSector) {
    Rng rng(0x5EC7024);
    test::TempDir dir;
    int checked_reads = 0, found = 0;
    for (int iteration = 0; iteration < 60; ++iteration) {
        const Image img = random_image(rng);
        SCOPED_TRACE(testing::Message() << "iteration " << iteration << " " << img.name << " size "
                                        << img.bytes.size());
        const std::string p = (dir / img.name).string();
        test::write_file(p, img.bytes);
        std::vector<uint8_t> model = img.bytes;  // what the file must hold

        auto image = std::make_unique<FloppyImage>();
        const bool wp = image->load(p.c_str(), img.type);
        // The protect flag counts only in a D88 file long enough to have its whole header. It is
        // merely reported: the writes below are expected to succeed whatever it says.
        EXPECT_EQ(wp, img.type == ImageType::D88 && model.size() >= 688 && model[0x1A] != 0);
        std::array<uint8_t, 256> dim_header{};
        std::copy_n(model.begin(), std::min<size_t>(model.size(), 256), dim_header.begin());
        // Built once, before the writes. If sector data overlaps another record's header, a write
        // may change that header in the file, but lookups are still expected to follow the IDs as
        // loaded.
        const ModelD88 d88 = img.type == ImageType::D88 ? model_d88_table(model) : ModelD88(164);
        for (int row = 0; row < 164 && img.type == ImageType::D88; ++row)
            for (int j = 0; j < 32; ++j) {
                // Slots 0, 30 and 31 lie outside the model's range and must come back empty.
                const SlotId got = image->d88_slot_id(row, j);
                const ModelSlot want = j >= 1 && j <= 29 ? d88[size_t(row)][size_t(j)] : ModelSlot{};
                ASSERT_EQ(got.r, want.r) << row << "/" << j;
                ASSERT_EQ(got.c, want.c) << row << "/" << j;
                ASSERT_EQ(got.h, want.h) << row << "/" << j;
            }

        // Small files are compared after each successful write, which pins a stray byte to the
        // access that caused it; larger ones wait for the comparison at the end of the iteration.
        const bool small = model.size() <= 64 * 1024;
        uint32_t salt = 1;
        for (const SectorAddress& a : probes(rng, img, d88)) {
            SCOPED_TRACE(testing::Message() << "C=" << int(a.c) << " H=" << int(a.h) << " R=" << int(a.r)
                                            << " N=" << int(a.n) << " HD=" << int(a.hd) << " PCN=" << int(a.pcn));
            auto where = [&](bool write) -> std::optional<Region> {
                std::optional<Region> r;
                if (img.type == ImageType::Raw) r = model_raw(a);
                if (img.type == ImageType::Dim) r = model_dim(dim_header, a, write);
                if (img.type == ImageType::D88) r = model_d88(d88, a);
                // A sector partly beyond the end of the file counts as absent, for reads and
                // writes alike.
                if (r && r->offset + r->size > model.size()) r.reset();
                return r;
            };

            // Read.
            SectorBuffer buf;
            // A known filler shows which bytes the read left untouched.
            buf.fill(0xA5);
            const std::optional<Region> rr = where(false);
            const bool ok = image->read_sector(p.c_str(), img.type, a, buf);
            ++checked_reads;
            ASSERT_EQ(ok, rr.has_value());
            // Raw and DIM reads zero the first 1024 bytes even when they fail, while D88 reads
            // touch just the sector's own. A 512-byte DIM sector thus leaves data, then 512 zeros,
            // then the filler.
            const size_t cleared = img.type == ImageType::D88 ? 0 : 1024;
            const size_t got = rr ? size_t(rr->size) : 0;
            found += ok;
            for (size_t i = 0; i < kSectorBufferSize; ++i) {
                uint8_t want = i < cleared ? 0 : 0xA5;
                if (i < got) want = model[size_t(rr->offset) + i];
                ASSERT_EQ(buf[i], want) << "byte " << i;
            }

            // Write a buffer no other write uses.
            for (size_t i = 0; i < buf.size(); ++i) buf[i] = test::pattern_byte(i, salt * 7919 + uint32_t(iteration));
            ++salt;
            // Asked again rather than reusing `rr`, since DIM types 1 and 3 let some sectors be
            // read but not written.
            const std::optional<Region> wr = where(true);
            ASSERT_EQ(image->write_sector(p.c_str(), img.type, a, buf), wr.has_value());
            // The model takes the write too, so later probes of the same or an overlapping sector
            // expect the new bytes.
            if (wr) std::copy_n(buf.begin(), size_t(wr->size), model.begin() + long(wr->offset));
            if (small) {
                ASSERT_TRUE(slurp(p) == model);
            }
        }
        const std::vector<uint8_t> after = slurp(p);
        ASSERT_EQ(after.size(), model.size());
        ASSERT_TRUE(after == model);
    }
    // The generators must reach both sides of the question.
    EXPECT_GT(found, 0);
    EXPECT_LT(found, checked_reads);
}

// ---- controller-level fuzz ----

TEST(FloppyFuzz, RandomCommandStreamsNeitherCrashNorReshapeImages) {
    // No model of sector contents here: this test checks that transfers stay within the buffer,
    // that file sizes hold and that image headers are unchanged.
    Rng rng(0xFDC72065);
    test::TempDir dir;
    test::RecordingHost rec;
    Host host = rec.host();
    constexpr uint8_t kCommands[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0D, 0x0F,
                                     0x11, 0x46, 0xC6, 0x45, 0xC5, 0x4A, 0xCA, 0x4D, 0x51, 0xD1};
    int data_bytes = 0, sessions_written = 0;
    for (int session = 0; session < 24; ++session) {
        SCOPED_TRACE(testing::Message() << "session " << session);
        auto m = std::make_unique<Machine>(host, dir.path());
        m->ioc.reset();
        m->fdc.reset();
        m->floppy_drives.reset();
        m->ioc.write(0xE9C001, 0x06);
        Image images[2];
        std::string paths[2];
        for (int d = 0; d < 2; ++d) {
            images[d] = random_image(rng);
            // Keep the large raw and DIM files rare: this is about the controller.
            if (images[d].bytes.size() > 300000 && pick(rng, 3)) images[d] = random_d88(rng);
            // Half the disks are sound ones, so that commands find sectors to move.
            if (pick(rng, 2)) {
                switch (pick(rng, 3)) {
                case 0: images[d] = {"good.xdf", ImageType::Raw, random_bytes(rng, kRawImageSize)}; break;
                case 1: {
                    // All 170 tracks are flagged present, and the data size matches type 0: 170
                    // tracks of 8 sectors of 1024 bytes.
                    std::vector<int> all(170);
                    for (int t = 0; t < 170; ++t) all[size_t(t)] = t;
                    images[d] = {"good.dim", ImageType::Dim, test::make_dim(0, 170 * 8 * 1024, all)};
                    break;
                }
                default: {
                    std::vector<test::D88Track> tracks;
                    // Cylinders 0 to 3 on both sides, the range the ordinary C and H parameters
                    // below are drawn from.
                    for (int t = 0; t < 8; ++t) tracks.push_back(test::d88_standard_track(t / 2, t % 2));
                    images[d] = {"good.d88", ImageType::D88, test::make_d88(tracks)};
                    break;
                }
                }
            }
            // The drive number in front keeps the two files apart when both images have the same
            // name.
            paths[d] = (dir / (std::to_string(d) + images[d].name)).string();
            test::write_file(paths[d], images[d].bytes);
            ASSERT_TRUE(m->floppy_drives.insert(d, paths[d], pick(rng, 4) == 0, images[d].type));
        }
        // Runs out the insertion delay, so that the disks are in before the first command.
        for (int f = 0; f < FloppyDrives::kInsertionFrames; ++f) m->floppy_drives.disk_change_countdown();

        Fdc& fdc = m->fdc;
        FloppyDrives& floppy_drives = m->floppy_drives;
        Machine::FloppyPage& page = m->floppy_page;  // the controller's registers and the drive ports
        page.write(0xE94007, uint8_t(0x80 | pick(rng, 2)));
        for (int op = 0; op < 1500; ++op) {
            switch (pick(rng, 12)) {
            case 0:
            case 1:
            case 2: {
                // A command with parameters near the interesting ranges.
                const uint8_t c = pick(rng, 8) ? pick_of(rng, kCommands) : uint8_t(rng());
                page.write(0xE94003, c);
                // Parameters by position, as READ DATA orders them: P0, C, H, R, N,
                // EOT, GPL, DTL; mostly plausible, sometimes at or past an edge.
                const uint8_t edges[] = {0, 9, 10, 19, 29, 30, 76, 77, 84, 85, 0x80, 0xFF, uint8_t(rng())};
                // The status is read again before each parameter, so the loop stops once the
                // controller wants no more; nine is just the upper bound.
                for (int i = 0; i < 9 && (page.read(0xE94001) & 0x10) && !(page.read(0xE94001) & 0x40); ++i) {
                    uint8_t v = 0;
                    const bool edge = pick(rng, 6) == 0;
                    switch (i) {
                    case 0: v = uint8_t(pick(rng, 8)); break;
                    case 1: v = edge ? pick_of(rng, edges) : uint8_t(pick(rng, 4)); break;
                    case 2: v = edge ? pick_of(rng, edges) : uint8_t(pick(rng, 2)); break;
                    case 3: v = edge ? pick_of(rng, edges) : uint8_t(1 + pick(rng, 9)); break;
                    case 4: v = edge ? uint8_t(pick(rng, 40)) : uint8_t(pick(rng, 3) ? 3 : pick(rng, 5)); break;
                    case 5: v = edge ? pick_of(rng, edges) : uint8_t(1 + pick(rng, 18)); break;
                    default: v = uint8_t(rng()); break;
                    }
                    page.write(0xE94003, v);
                }
                break;
            }
            case 3:
            case 4:
            case 5: {
                // Data phase: bytes in the direction of the mode, a sector or two.
                const int n = int(pick(rng, 4200));
                // The request is checked before each byte, so this does nothing outside a data
                // phase and stops when the transfer ends. A short count leaves the transfer open
                // for the other operations to interrupt.
                for (int i = 0; i < n && fdc.dma_request(); ++i) {
                    ++data_bytes;
                    if (fdc.mode() == Fdc::Mode::Read) {
                        page.read(0xE94003);
                    } else {
                        page.write(0xE94003, uint8_t(rng()));
                    }
                }
                break;
            }
            case 6: fdc.terminal_count(); break;
            case 7: page.read(uint32_t(0xE94000 + pick(rng, 8))); break;
            case 8: {
                const uint8_t selects[] = {0x80, 0x81, 0x80, 0x81, 0x82, 0x83, 0x00, uint8_t(rng())};
                page.write(0xE94007, pick_of(rng, selects));
                break;
            }
            case 9:
                // Option port: mostly harmless values, sometimes an eject.
                page.write(0xE94005, uint8_t(pick(rng, 4) ? rng() & 0xC3 : rng()));
                break;
            case 10:
                floppy_drives.disk_change_countdown();
                floppy_drives.blink_tick();
                break;
            default: {
                const int d = int(pick(rng, 2));
                // Puts an ejected disk back, but not while one is in or still on its way. The file
                // keeps what was written to it; the write protection is drawn anew.
                if (!floppy_drives.drive(d).has_disk() && floppy_drives.drive(d).pending_path[0] == '\0')
                    floppy_drives.insert(d, paths[d], pick(rng, 4) == 0, images[d].type);
                fdc.set_force_ready(pick(rng, 2));
                break;
            }
            }
            // A transfer is never longer than the buffer (formatting does not use it).
            if (fdc.dma_request() && fdc.mode() != Fdc::Mode::Format) {
                ASSERT_LE(fdc.sector_length(), kSectorBufferSize);
            }
        }
        bool written = false;
        for (int d = 0; d < 2; ++d) {
            const std::vector<uint8_t> after = slurp(paths[d]);
            ASSERT_EQ(after.size(), images[d].bytes.size()) << paths[d];
            written |= after != images[d].bytes;
            // Headers are never sector data.
            const size_t header = images[d].type == ImageType::D88 ? 0x2A0 : images[d].type == ImageType::Dim ? 256 : 0;
            // 0x2A0 is the lowest track offset the D88 model accepts. The min covers images
            // shorter than their header; raw images have no header, so nothing is compared.
            const size_t keep = std::min(header, after.size());
            ASSERT_TRUE(std::equal(after.begin(), after.begin() + long(keep), images[d].bytes.begin())) << paths[d];
        }
        // Counts sessions, not disks: a session adds one if either image differs from what was
        // generated.
        sessions_written += written;
    }
    // The streams must get into data phases and onto the images.
    EXPECT_GT(data_bytes, 100000);
    EXPECT_GT(sessions_written, 0);
}

}  // namespace
}  // namespace mivoda
