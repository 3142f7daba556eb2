#include "machine/save_state.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

#include "machine/machine.h"
#include "core/file_io.h"
#include "core/serializer.h"

namespace mivoda {

namespace {

// Longest path a state names (the floppy drives' own limit).
constexpr size_t kPathMax = kImagePathMax - 1;
constexpr size_t kProgramVersionMax = 64;
// Far beyond any machine's state (some 14 MB) or file; a size above it is a
// damaged file, refused before anything that large is allocated.
constexpr uint64_t kStateMax = uint64_t(64) << 20;
constexpr uint64_t kFileMax = kStateMax + (uint64_t(1) << 20);
constexpr size_t kCrcBytes = 4;

// Every component in the table's order, each behind its mark.
template <class S>
void serialize_machine(Machine& m, S& s) {
    m.for_each_component([&s](const Component& row, auto& c) {
        if constexpr (requires { c.serialize(s); }) {
            s.mark(row.mark.text, row.since);
            s.io(c);
        }
    });
    s.mark("END ");
}

// What the components derive from their state, rebuilt once all of it is in.
void after_load(Machine& m) {
    m.debugger.after_load();  // a frame the debugger stopped inside is gone
    m.for_each_component([](const Component&, auto& c) {
        if constexpr (requires { c.after_load(); }) c.after_load();
    });
    m.display.relayout();
    m.compositor.mark_all_lines_dirty();
}

// ---- the file's fields ----

class FileWriter {
public:
    explicit FileWriter(std::vector<uint8_t>& out) : out_(out) {}
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    template <class T>
    void value(T v) {
        uint8_t b[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i) b[i] = uint8_t(uint64_t(v) >> (8 * i));
        bytes(b, sizeof b);
    }
    void text(std::string_view s) {
        value(uint16_t(s.size()));
        bytes(s.data(), s.size());
    }

private:
    std::vector<uint8_t>& out_;
};

class FileReader {
public:
    FileReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool bytes(void* out, size_t n) {
        if (n > size_ - pos_) return ok_ = false;
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    template <class T>
    bool value(T& v) {
        uint8_t b[sizeof(T)];
        if (!bytes(b, sizeof b)) return false;
        uint64_t x = 0;
        for (size_t i = 0; i < sizeof(T); ++i) x |= uint64_t(b[i]) << (8 * i);
        v = T(x);
        return true;
    }
    bool text(std::string& s, size_t max) {
        uint16_t n = 0;
        if (!value(n) || n > max || n > size_ - pos_) return ok_ = false;
        s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        // A path never holds a NUL: such a text would name another file.
        if (s.find('\0') != std::string::npos) ok_ = false;
        return ok_;
    }
    bool skip(size_t n) {
        if (n > size_ - pos_) return ok_ = false;
        pos_ += n;
        return true;
    }
    size_t position() const { return pos_; }
    bool ok() const { return ok_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Images are named absolutely, so a state loads from any working directory.
std::string image_path(std::string path) {
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec || absolute.string().size() > kPathMax ? path : absolute.string();
}

}  // namespace

StateFileHeader state_header(Machine& m) {
    StateFileHeader h;
    h.program_version = MIVODA_VERSION;
    h.ipl_rom_crc = crc32_of(m.bus.ipl_rom(), Bus::kIplRomSize);
    // A floppy is read whole (about a millisecond); the SASI unit keeps its
    // images' CRCs up to date, so a hard disk of tens of MB costs nothing here.
    auto floppy_id = [](const char* path) {
        ImageIdentity id;
        return *path && image_file_identity(path, id) ? std::optional<ImageIdentity>(id) : std::nullopt;
    };
    for (int d = 0; d < 2; ++d) {
        const FloppyDrive& drive = m.floppy_drives.drive(d);
        h.floppy_images[size_t(d)] = image_path(drive.image_path.data());
        h.floppy_pending[size_t(d)] = image_path(drive.pending_path.data());
        h.floppy_image_ids[size_t(d)] = floppy_id(drive.image_path.data());
        h.floppy_pending_ids[size_t(d)] = floppy_id(drive.pending_path.data());
    }
    for (int i = 0; i < Sasi::kImages; ++i) {
        const std::string& path = m.sasi.images[size_t(i)];
        h.hard_disk_images[size_t(i)] = image_path(path);
        ImageIdentity id;
        if (!path.empty() && m.sasi.image_identity(i, path, id)) h.hard_disk_ids[size_t(i)] = id;
    }
    return h;
}

namespace {

// The paths in the order the file holds them.
template <class Header>
auto header_paths(Header& h) {
    std::vector<decltype(&h.floppy_images[0])> paths;
    for (auto& p : h.floppy_images) paths.push_back(&p);
    for (auto& p : h.floppy_pending) paths.push_back(&p);
    for (auto& p : h.hard_disk_images) paths.push_back(&p);
    return paths;
}

// The images' contents, in the order of their paths.
template <class Header>
auto header_identities(Header& h) {
    std::vector<decltype(&h.floppy_image_ids[0])> ids;
    for (auto& p : h.floppy_image_ids) ids.push_back(&p);
    for (auto& p : h.floppy_pending_ids) ids.push_back(&p);
    for (auto& p : h.hard_disk_ids) ids.push_back(&p);
    return ids;
}

// An image's contents in the file: whether they are known, the size, the CRC.
void write_identity(FileWriter& w, const std::optional<ImageIdentity>& id) {
    w.value(uint8_t(id ? 1 : 0));
    w.value(id ? id->size : uint64_t(0));
    w.value(id ? id->crc : uint32_t(0));
}

bool read_identity(FileReader& r, std::optional<ImageIdentity>& id) {
    uint8_t known = 0;
    ImageIdentity v;
    if (!r.value(known) || !r.value(v.size) || !r.value(v.crc) || known > 1) return false;
    id = known ? std::optional<ImageIdentity>(v) : std::nullopt;
    return true;
}

// The state is packed in chunks, so that saving costs little whatever memory holds:
// a chunk of one repeated byte (most of an idle machine's memory) is that byte, a
// chunk that zlib cannot shrink (a sample of it tells) is stored as it is, and
// every other chunk is compressed with zlib. Each chunk: its kind, the length of
// what follows, then that.
constexpr size_t kChunkBytes = 65536;
constexpr size_t kSampleBytes = 2048;
enum ChunkKind : uint8_t { kChunkFill = 0, kChunkStored = 1, kChunkZlib = 2 };

class Deflater {
public:
    Deflater() { ok_ = deflateInit(&z_, Z_BEST_SPEED) == Z_OK; }
    ~Deflater() {
        if (ok_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    // The compressed bytes of `in` at `out` (room for deflateBound), or 0.
    size_t pack(const uint8_t* in, size_t size, uint8_t* out, size_t room) {
        if (!ok_ || deflateReset(&z_) != Z_OK) return 0;
        z_.next_in = const_cast<Bytef*>(in);
        z_.avail_in = uInt(size);
        z_.next_out = out;
        z_.avail_out = uInt(room);
        return deflate(&z_, Z_FINISH) == Z_STREAM_END ? size_t(z_.total_out) : 0;
    }
    size_t bound(size_t size) { return ok_ ? deflateBound(&z_, uLong(size)) : 0; }
    bool ok() const { return ok_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

// Packs a state as it is written: its bytes gather into a chunk, and each full
// chunk (and the last, shorter one at finish) is packed onto the file.
class ChunkPacker {
public:
    explicit ChunkPacker(std::vector<uint8_t>& file)
        : file_(file),
          chunk_(kChunkBytes),
          packed_(deflater_.bound(kChunkBytes)),
          sample_(deflater_.bound(kSampleBytes)) {}

    void put(const uint8_t* data, size_t size) {
        while (size > 0) {
            const size_t n = std::min(size, kChunkBytes - filled_);
            std::memcpy(chunk_.data() + filled_, data, n);
            filled_ += n;
            data += n;
            size -= n;
            if (filled_ == kChunkBytes) pack_chunk();
        }
    }
    bool finish() {
        if (filled_ > 0) pack_chunk();
        return deflater_.ok();
    }

private:
    void pack_chunk() {
        const uint8_t* chunk = chunk_.data();
        const size_t n = filled_;
        filled_ = 0;
        FileWriter w(file_);
        if (std::memcmp(chunk, chunk + 1, n - 1) == 0) {
            w.value(uint8_t(kChunkFill));
            w.value(uint32_t(1));
            w.value(chunk[0]);
            return;
        }
        const size_t tried = std::min(n, kSampleBytes);
        const size_t sampled = deflater_.pack(chunk, tried, sample_.data(), sample_.size());
        const size_t packed_size =
            sampled != 0 && sampled < tried * 7 / 8 ? deflater_.pack(chunk, n, packed_.data(), packed_.size()) : 0;
        if (packed_size != 0 && packed_size < n) {
            w.value(uint8_t(kChunkZlib));
            w.value(uint32_t(packed_size));
            w.bytes(packed_.data(), packed_size);
        } else {
            w.value(uint8_t(kChunkStored));
            w.value(uint32_t(n));
            w.bytes(chunk, n);
        }
    }

    std::vector<uint8_t>& file_;
    Deflater deflater_;
    std::vector<uint8_t> chunk_;
    size_t filled_ = 0;
    std::vector<uint8_t> packed_;
    std::vector<uint8_t> sample_;
};

// Exactly `expected` bytes from the chunks, which must use up `size` exactly.
bool unpack_state(const uint8_t* in, size_t size, size_t expected, std::vector<uint8_t>& out) {
    out.resize(expected);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    FileReader r(in, size);
    bool ok = true;
    for (size_t at = 0; ok && at < expected; at += kChunkBytes) {
        const size_t n = std::min(kChunkBytes, expected - at);
        uint8_t kind = 0;
        uint32_t length = 0;
        if (!r.value(kind) || !r.value(length) || length > size - r.position()) {
            ok = false;
            break;
        }
        const uint8_t* data = in + r.position();
        switch (kind) {
        case kChunkFill:
            ok = length == 1;
            if (ok) std::memset(out.data() + at, data[0], n);
            break;
        case kChunkStored:
            ok = length == n;
            if (ok) std::memcpy(out.data() + at, data, n);
            break;
        case kChunkZlib:
            ok = inflateReset(&z) == Z_OK;
            if (!ok) break;
            z.next_in = const_cast<Bytef*>(data);
            z.avail_in = uInt(length);
            z.next_out = out.data() + at;
            z.avail_out = uInt(n);
            // The chunk must end with its data: not short, not more to give.
            ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == n && z.avail_in == 0;
            break;
        default: ok = false; break;
        }
        if (ok) ok = r.skip(length);
    }
    inflateEnd(&z);
    return ok && r.position() == size;
}

std::string with_path(const Text& message, Language language, const std::filesystem::path& path) {
    return std::string(message.in(language)) + "\n" + path.string();
}

const Text& refusal_message(StateRefusal r) {
    switch (r) {
    case StateRefusal::CannotRead: return kMsgStateCannotRead;
    case StateRefusal::NotAState: return kMsgStateNotAState;
    case StateRefusal::OtherVersion: return kMsgStateOtherVersion;
    case StateRefusal::Damaged: return kMsgStateDamaged;
    case StateRefusal::DoesNotFit: return kMsgStateDoesNotFit;
    case StateRefusal::None: break;
    }
    return kMsgStateCannotRead;
}

// A file an image of the state went back from, and the drive it went into (the
// SASI images count as drives 2 on).
struct TakenFile {
    dev_t device;
    ino_t inode;
    int drive;
};

// Why the image at `path` may not go back into `drive` (empty: it may). `problem`
// is what the format's check found; `identity_now` gives the file's contents.
// Contents other than the saved ones, or unknown saved ones, are the user's call.
template <class IdentityNow>
std::string refusal_reason(HostDialogs& dialogs, std::vector<TakenFile>& taken, int drive, const std::string& path,
                           ImageProblem problem, const std::optional<ImageIdentity>& saved, IdentityNow identity_now) {
    const Language language = dialogs.language();
    if (problem != ImageProblem::None) return image_problem_text(problem, language);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return image_problem_text(ImageProblem::Missing, language);
    // One file in two drives: each would write over what the other wrote.
    for (const TakenFile& t : taken)
        if (t.drive != drive && t.device == st.st_dev && t.inode == st.st_ino)
            return kMsgStateImageInOtherDrive.in(language);
    ImageIdentity now;
    if (!identity_now(now)) return image_problem_text(ImageProblem::Unreadable, language);
    if (saved && saved->size != now.size) return kMsgStateImageOtherSize.in(language);
    if ((!saved || saved->crc != now.crc) && !dialogs.ask_yes_no(with_path(kMsgStateImageChanged, language, path)))
        return kMsgStateImageDeclined.in(language);
    taken.push_back(TakenFile{st.st_dev, st.st_ino, drive});
    return {};
}

// Tells the user that the image at `path` stays out, and why.
void report_refusal(HostDialogs& dialogs, const std::string& path, const std::string& reason) {
    const Language language = dialogs.language();
    if (reason == image_problem_text(ImageProblem::Missing, language)) {
        dialogs.message_box(with_path(kMsgStateImageMissing, language, path));
    } else {
        dialogs.message_box(with_path(kMsgStateImageRefused, language, path) + "\n" + reason);
    }
}

// Puts the drives' images back by path, each only after its checks; an image that
// does not go back is reported and its drive left empty.
void restore_images(Machine& m, const StateFileHeader& h) {
    HostDialogs& dialogs = m.host.dialogs;
    std::vector<TakenFile> taken;
    // True when the floppy image at `path` may go back into drive `d`.
    auto floppy_ok = [&](int d, const std::string& path, const std::optional<ImageIdentity>& saved) {
        if (path.empty()) return true;
        const ImageProblem problem = check_image_file(path.c_str(), m.floppy_drives.drive(d).image_type);
        const std::string reason = refusal_reason(dialogs, taken, d, path, problem, saved, [&](ImageIdentity& id) {
            return image_file_identity(path.c_str(), id);
        });
        if (reason.empty()) return true;
        report_refusal(dialogs, path, reason);
        return false;
    };
    for (int d = 0; d < 2; ++d) {
        std::string image = h.floppy_images[size_t(d)];
        std::string pending = h.floppy_pending[size_t(d)];
        const bool image_refused = !floppy_ok(d, image, h.floppy_image_ids[size_t(d)]);
        if (!floppy_ok(d, pending, h.floppy_pending_ids[size_t(d)])) pending.clear();
        if (image_refused) image.clear();
        m.floppy_drives.restore_image(d, image, pending);
        // A disk on its way in replaces a refused one anyway; otherwise the disk
        // comes out as an ejection takes it, and the guest is told.
        if (image_refused && pending.empty()) {
            m.floppy_drives.eject(d);
            m.ioc.drive_event();
        }
    }
    for (int i = 0; i < Sasi::kImages; ++i) {
        std::string image = h.hard_disk_images[size_t(i)];
        if (!image.empty()) {
            const std::string reason = refusal_reason(
                dialogs, taken, 2 + i, image, check_hard_disk_file(image.c_str()), h.hard_disk_ids[size_t(i)],
                [&](ImageIdentity& id) { return m.sasi.image_identity(i, image, id); });
            if (!reason.empty()) {
                report_refusal(dialogs, image, reason);
                image.clear();
            }
        }
        m.sasi.images[size_t(i)] = image;
    }
}

}  // namespace

uint32_t crc32_of(const uint8_t* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt at a time.
    while (size > 0) {
        const uInt n = uInt(size > (1u << 30) ? (1u << 30) : size);
        crc = crc32(crc, data, n);
        data += n;
        size -= n;
    }
    return uint32_t(crc);
}

namespace {

// The state in the layout `layout`: kNewestLayout, every field the components
// name, is what this program saves.
std::vector<uint8_t> capture_layout(Machine& m, uint32_t layout) {
    StateSizer sizer(layout);
    serialize_machine(m, sizer);
    std::vector<uint8_t> state;
    state.reserve(sizer.size());
    StateWriter writer(state, layout);
    serialize_machine(m, writer);
    return state;
}

// Whether `state`, saved in `version`, fits this machine: the check pass, which
// stores nothing.
bool state_fits(Machine& m, const uint8_t* state, size_t size, uint32_t version) {
    if (version < kOldestStateFormatVersion || version > kStateFormatVersion) return false;
    StateReader check(state, size, StateReader::Pass::Check, version);
    serialize_machine(m, check);
    return check.complete();
}

// Stores a state that state_fits passed: the apply pass reads what the check pass
// read, so it cannot fail.
void apply_fitting_state(Machine& m, const uint8_t* state, size_t size, uint32_t version) {
    StateReader apply(state, size, StateReader::Pass::Apply, version);
    serialize_machine(m, apply);
    after_load(m);
}

}  // namespace

std::vector<uint8_t> capture_state(Machine& m) { return capture_layout(m, kNewestLayout); }

std::vector<uint8_t> capture_state(Machine& m, uint32_t format_version) { return capture_layout(m, format_version); }

bool apply_state(Machine& m, const uint8_t* state, size_t size, uint32_t format_version) {
    if (!state_fits(m, state, size, format_version)) return false;
    apply_fitting_state(m, state, size, format_version);
    return true;
}

std::vector<StateSection> state_sections(Machine& m) {
    // A sizer that notes where each mark falls.
    struct Mapper : StateSizer {
        std::vector<StateSection> sections;
        void mark(const char (&tag)[5]) {
            if (!sections.empty()) sections.back().size = size() - sections.back().offset;
            StateSizer::mark(tag);
            sections.push_back(StateSection{std::string(tag, 4), size(), 0});
        }
        void mark(const char (&tag)[5], Since since) {
            if (holds(since)) mark(tag);
        }
    } mapper;
    serialize_machine(m, mapper);
    mapper.sections.back().size = mapper.size() - mapper.sections.back().offset;
    return mapper.sections;
}

namespace {

// The file's bytes: the header, the state packed by `write_state` (which puts a
// state of `state_size` bytes into the packer it is given), the CRC.
template <class WriteState>
std::vector<uint8_t> encode_file(const StateFileHeader& h, size_t state_size, WriteState write_state) {
    std::vector<uint8_t> file;
    // Room for a state that packs to nothing smaller, so the bytes are not moved
    // as they grow; pages never written cost nothing.
    file.reserve(state_size + (state_size / kChunkBytes + 1) * 5 + 65536);
    FileWriter w(file);
    w.bytes(kStateMagic, sizeof kStateMagic);
    w.value(h.format_version);
    w.text(h.program_version);
    w.value(h.ipl_rom_crc);
    const auto paths = header_paths(h);
    w.value(uint16_t(paths.size()));
    for (const std::string* p : paths) w.text(*p);
    if (h.format_version >= kFirstStateFormatWithImageIdentity)
        for (const auto* id : header_identities(h)) write_identity(w, *id);
    w.value(uint64_t(state_size));
    // The packed length goes here once the chunks behind it are written.
    const size_t length_at = file.size();
    w.value(uint64_t(0));
    const size_t packed_at = file.size();
    ChunkPacker packer(file);
    write_state(packer);
    if (!packer.finish()) return {};
    const uint64_t packed = file.size() - packed_at;
    for (size_t i = 0; i < 8; ++i) file[length_at + i] = uint8_t(packed >> (8 * i));
    w.value(crc32_of(file.data(), file.size()));
    return file;
}

}  // namespace

// The machine is packed as it is written, without a copy of the whole state.
std::vector<uint8_t> encode_state_file(Machine& m) {
    StateSizer sizer;
    serialize_machine(m, sizer);
    return encode_file(state_header(m), sizer.size(), [&m](ChunkPacker& packer) {
        BasicStateWriter<ChunkPacker&> writer(packer);
        serialize_machine(m, writer);
    });
}

std::vector<uint8_t> encode_state_file(const StateFileHeader& h, const std::vector<uint8_t>& state) {
    return encode_file(h, state.size(), [&state](ChunkPacker& packer) { packer.put(state.data(), state.size()); });
}

StateRefusal decode_state_file(const std::vector<uint8_t>& file, StateFileHeader& header, std::vector<uint8_t>& state) {
    if (file.size() < sizeof kStateMagic || std::memcmp(file.data(), kStateMagic, sizeof kStateMagic) != 0)
        return StateRefusal::NotAState;
    FileReader r(file.data(), file.size());
    uint8_t magic[sizeof kStateMagic];
    r.bytes(magic, sizeof magic);
    uint32_t version = 0;
    if (!r.value(version)) return StateRefusal::Damaged;
    if (version < kOldestStateFormatVersion || version > kStateFormatVersion) return StateRefusal::OtherVersion;
    // Everything after the version is covered by the CRC at the end.
    if (file.size() < r.position() + kCrcBytes) return StateRefusal::Damaged;
    const size_t body = file.size() - kCrcBytes;
    FileReader crc_reader(file.data() + body, kCrcBytes);
    uint32_t crc = 0;
    crc_reader.value(crc);
    if (crc != crc32_of(file.data(), body)) return StateRefusal::Damaged;

    FileReader h(file.data(), body);
    h.bytes(magic, sizeof magic);
    StateFileHeader out;
    h.value(out.format_version);
    h.text(out.program_version, kProgramVersionMax);
    h.value(out.ipl_rom_crc);
    uint16_t count = 0;
    h.value(count);
    const auto paths = header_paths(out);
    if (!h.ok() || count != paths.size()) return StateRefusal::Damaged;
    for (std::string* p : paths) h.text(*p, kPathMax);
    if (version >= kFirstStateFormatWithImageIdentity)
        for (auto* id : header_identities(out))
            if (!read_identity(h, *id)) return StateRefusal::Damaged;
    uint64_t state_size = 0, packed_size = 0;
    h.value(state_size);
    h.value(packed_size);
    if (!h.ok() || state_size > kStateMax || packed_size != body - h.position()) return StateRefusal::Damaged;
    if (!unpack_state(file.data() + h.position(), size_t(packed_size), size_t(state_size), state))
        return StateRefusal::Damaged;
    header = std::move(out);
    return StateRefusal::None;
}

bool save_state_file(Machine& m, const std::filesystem::path& path) {
    HostDialogs& dialogs = m.host.dialogs;
    const Language language = dialogs.language();
    if (!m.started || !m.bus.stores_allocated()) {
        dialogs.message_box(kMsgStateNotRunning.in(language));
        return false;
    }
    if (m.scheduler.inside_frame()) {
        dialogs.message_box(kMsgStateInsideFrame.in(language));
        return false;
    }
    const std::vector<uint8_t> file = m.irq.routines_known() ? encode_state_file(m) : std::vector<uint8_t>{};
    if (file.empty()) {
        dialogs.message_box(with_path(kMsgStateSaveFailed, language, path));
        return false;
    }
    // The reason goes on a line of its own after the path.
    const FileStatus written = write_file_atomic(path, file.data(), file.size());
    if (!written.ok()) {
        dialogs.message_box(with_path(kMsgStateSaveFailed, language, path) + "\n" + written.reason());
        return false;
    }
    return true;
}

bool load_state_file(Machine& m, const std::filesystem::path& path) {
    HostDialogs& dialogs = m.host.dialogs;
    const Language language = dialogs.language();
    if (!m.started || !m.bus.stores_allocated()) {
        dialogs.message_box(kMsgStateNotRunning.in(language));
        return false;
    }
    std::vector<uint8_t> file;
    StateFileHeader header;
    std::vector<uint8_t> state;
    StateRefusal refusal = StateRefusal::CannotRead;
    if (read_whole_file(path, size_t(kFileMax), file).ok()) refusal = decode_state_file(file, header, state);
    // The whole state is checked before the question, so a Yes never meets a file
    // that then fails.
    if (refusal == StateRefusal::None && !state_fits(m, state.data(), state.size(), header.format_version))
        refusal = StateRefusal::DoesNotFit;
    if (refusal != StateRefusal::None) {
        dialogs.message_box(with_path(refusal_message(refusal), language, path));
        return false;
    }
    if (header.ipl_rom_crc != crc32_of(m.bus.ipl_rom(), Bus::kIplRomSize) &&
        !dialogs.ask_yes_no(kMsgStateOtherIplRom.in(language)))
        return false;
    apply_fitting_state(m, state.data(), state.size(), header.format_version);
    restore_images(m, header);
    return true;
}

std::filesystem::path state_slot_file(const Machine& m, int slot) {
    return m.program_dir / ("state" + std::to_string(slot) + kStateFileExtension);
}

}  // namespace mivoda
