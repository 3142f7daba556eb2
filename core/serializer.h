// The one interface every component saves and loads its state through.
//
// A component has a single method that names each of its state fields once:
//
//     template <class S> void serialize(S& s) {
//         s.io(counter);            // any integer, bool or std::array of them
//         s.io(channel, 3);         // a value the component indexes with: at most 3
//         s.io(mode, Mode::Scan);   // enums always carry their largest value
//         s.io(record);             // a struct with its own serialize
//     }
//
// StateWriter appends the fields to a byte vector (BasicStateWriter to any sink);
// StateReader reads them back in two passes over the same method. The check pass
// reads every field into a temporary and tests it (a bool is 0 or 1, a bounded
// value within its bound, the state neither short nor long) without storing anything; only when the whole
// state passed does the apply pass store the fields. So a refused state never
// touches the machine, and saving and loading cannot drift apart.
//
// Rules for a serialize method:
//  * nothing but s.io calls, in an order that never depends on a value read (the
//    check pass does not store what it reads); work a save needs beforehand goes
//    under `if constexpr (!S::kLoading)`;
//  * what is derived (caches, converted palettes, tables, pointers) is not stored:
//    the component's after_load() rebuilds it from the fields, and puts right any
//    combination of fields that would break an invariant (a check pass sees one
//    field at a time);
//  * a value used as an index or a size is read with its bound.
//
// Versions. A state file carries the format version it was saved in, and the
// reader is told it: states saved before a field existed load all the same, and
// states that still hold a field since removed skip it.
//
//  * A field added in format version N names N and the value it takes when an
//    older state is loaded (what the older program behaved as), after its bound
//    if it has one:
//
//        s.io(volume, Since{3}, uint8_t(15));
//        s.io(mode, kModeMask, Since{2}, kModeReadWrite);
//        s.io_range(offset, -8, 7, Since{3}, 0);
//
//    Every form of s.io and s.io_range takes them; a record's default is a
//    record, an array's a whole array or one value for every element. The
//    default must lie within the bound (a state read with one that does not is
//    refused). A new component's mark takes the version too: s.mark("NEW ", Since{3}).
//  * A field removed in format version M leaves a line behind that says what
//    the versions before M stored there, by its type (an enum as its underlying
//    type) and, if it was added after the first version, since when:
//
//        s.removed(uint16_t{}, Until{4});                   // versions 1 to 3
//        s.removed(std::array<uint8_t, 8>{}, Since{2}, Until{4});  // versions 2 and 3
//        s.removed_vector(std::vector<uint16_t>{}, kMaxLength, Until{4});  // a vector
//
//    An older state's bytes there are read (checked as s.io checks that type)
//    and dropped; a state of version M or later has nothing there.
//  * Either way kStateFormatVersion (machine/save_state.h) goes up to N or M, and
//    nothing else changes: a line is never moved, and one with a version keeps it.
//
// A writer or sizer can be told an older version too: it then produces what
// that version's program saved (a removed field as the value its line gives),
// which is how tests make older states.
//
// Fields are stored in the host's byte order, which the machine requires to be
// little-endian anyway (its byte-pair swapped stores rely on it).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace mivoda {

static_assert(std::endian::native == std::endian::little, "state fields are stored little-endian");

// The format version a field first appeared in.
struct Since {
    uint32_t version;
};
// The format version a field was removed in: only the versions before it hold it.
struct Until {
    uint32_t version;
};
// Newer than any format version: every field the serialize methods name and none
// of the removed ones. What a writer writes and a reader reads unless told a version.
inline constexpr uint32_t kNewestLayout = UINT32_MAX;

namespace state_detail {
template <class T>
struct IsStdArray : std::false_type {};
template <class T, size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

// Integers (not bool) whose arrays are stored as one block of bytes.
// The element type of a std::array or a built-in array.
template <class T>
using Element = std::remove_cvref_t<decltype(std::declval<T&>()[0])>;

template <class T>
inline constexpr bool kPlainInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Vector elements stored as their bytes: integers, or records of integers only
// (every byte pattern a valid value), such as a stereo sample.
template <class T>
inline constexpr bool kRawElement = kPlainInteger<T> || (std::is_class_v<T> && std::is_trivially_copyable_v<T> &&
                                                         std::has_unique_object_representations_v<T>);

template <class T>
inline constexpr bool kVersionTag = std::is_same_v<T, Since> || std::is_same_v<T, Until>;

// The format version a writer, sizer or reader works in, and which fields it holds.
class Layout {
public:
    explicit Layout(uint32_t version) : version_(version) {}
    uint32_t version() const { return version_; }

protected:
    bool holds(Since since) const { return since.version <= version_; }
    bool holds(Since since, Until until) const { return since.version <= version_ && version_ < until.version; }

private:
    uint32_t version_;
};

// What a writer and a sizer do alike with the versioned forms: a field of a later
// version, a removed field and a later component's mark go out as the plain form
// when the layout holds them and not at all otherwise. `Out`, the class deriving
// from this, provides the plain forms io(v), io(v, max), io_range(v, lo, hi) and
// mark(tag), and names these with using-declarations so that its own do not hide
// them.
template <class Out>
class LayoutOutput : public Layout {
public:
    static constexpr bool kLoading = false;

    using Layout::Layout;

    // Fields added in a later version; the default matters only to the reader.
    template <class T, class D>
    void io(T& v, Since since, const D&) {
        if (holds(since)) out().io(v);
    }
    template <class T, class M, class D>
    void io(T& v, M max, Since since, const D&) {
        if (holds(since)) out().io(v, max);
    }
    template <class T, class L, class H, class D>
    void io_range(T& v, L lo, H hi, Since since, const D&) {
        if (holds(since)) out().io_range(v, lo, hi);
    }
    // A removed field: only an older version's layout has it, as the value given.
    // clang-format off
    template <class T> void removed(const T& stored, Until until) { removed(stored, Since{0}, until); }
    template <class T> void removed(const T& stored, Since since, Until until) {
        // clang-format on
        if (!holds(since, until)) return;
        T copy = stored;
        out().io(copy);
    }
    // A removed vector, written as the vector given (at most `max_size` long).
    template <class T>
    void removed_vector(const std::vector<T>& stored, size_t max_size, Until until) {
        if (!holds(Since{0}, until)) return;
        std::vector<T> copy = stored;
        out().io_vector(copy, max_size);
    }
    void mark(const char (&tag)[5], Since since) {
        if (holds(since)) out().mark(tag);
    }

private:
    Out& out() { return static_cast<Out&>(*this); }
};
}  // namespace state_detail

// Where a StateWriter's bytes go by default: the end of a byte vector.
class ByteVectorSink {
public:
    ByteVectorSink(std::vector<uint8_t>& out) : out_(out) {}
    void put(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }

private:
    std::vector<uint8_t>& out_;
};

// Writes the fields, in order, to a sink: anything with put(data, size), held by
// value (a small handle, or a reference type such as Packer&). Told an older
// format version, it writes what that version held.
template <class Sink>
class BasicStateWriter : public state_detail::LayoutOutput<BasicStateWriter<Sink>> {
    using Versioned = state_detail::LayoutOutput<BasicStateWriter<Sink>>;

public:
    explicit BasicStateWriter(Sink out, uint32_t version = kNewestLayout) : Versioned(version), out_(out) {}

    using Versioned::io;
    using Versioned::io_range;
    using Versioned::mark;

    template <class T>
    void io(T& v) {
        if constexpr (std::is_integral_v<T>) {
            put(&v, sizeof v);
        } else if constexpr (std::is_enum_v<T>) {
            static_assert(!std::is_enum_v<T>, "an enum is stored with its largest value: s.io(field, max)");
        } else if constexpr (state_detail::IsStdArray<T>::value || std::is_array_v<T>) {
            if constexpr (state_detail::kPlainInteger<state_detail::Element<T>>)
                put(&v, sizeof v);
            else
                for (auto& e : v) io(e);
        } else {
            v.serialize(*this);
        }
    }
    // The bound matters only to the reader.
    template <class T, class M>
    void io(T& v, M) {
        static_assert(!state_detail::kVersionTag<M>,
                      "a field with a version names its default: s.io(field, Since{N}, value)");
        if constexpr (state_detail::IsStdArray<T>::value) {
            for (auto& e : v) put_scalar(e);
        } else {
            put_scalar(v);
        }
    }
    template <class T, class L, class H>
    void io_range(T& v, L, H) {
        put_scalar(v);
    }
    // Bytes of a store, as they are.
    void io_bytes(void* data, size_t size) { put(data, size); }
    // A vector of integers (or records of integers): its length (at most
    // `max_size`), then its elements.
    template <class T>
    void io_vector(std::vector<T>& v, size_t max_size) {
        static_assert(state_detail::kRawElement<T>);
        uint32_t n = uint32_t(v.size());
        put(&n, sizeof n);
        put(v.data(), v.size() * sizeof(T));
    }
    // A string of at most `max_size` bytes: its length, then its bytes.
    void io_string(std::string& text, size_t max_size) {
        uint32_t n = uint32_t(text.size());
        put(&n, sizeof n);
        put(text.data(), text.size());
    }
    // A four-character mark between components: a state read out of step stops there.
    void mark(const char (&tag)[5]) { put(tag, 4); }

private:
    template <class T>
    void put_scalar(T& v) {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>);
        put(&v, sizeof v);
    }
    void put(const void* data, size_t size) { out_.put(static_cast<const uint8_t*>(data), size); }

    Sink out_;
};

using StateWriter = BasicStateWriter<ByteVectorSink>;

// Counts the bytes a StateWriter of the same version would produce, without
// producing them.
class StateSizer : public state_detail::LayoutOutput<StateSizer> {
public:
    explicit StateSizer(uint32_t version = kNewestLayout) : LayoutOutput(version) {}

    using LayoutOutput::io;
    using LayoutOutput::io_range;
    using LayoutOutput::mark;

    template <class T>
    void io(T& v) {
        if constexpr (std::is_integral_v<T>) {
            size_ += sizeof v;
        } else if constexpr (state_detail::IsStdArray<T>::value || std::is_array_v<T>) {
            if constexpr (state_detail::kPlainInteger<state_detail::Element<T>>)
                size_ += sizeof v;
            else
                for (auto& e : v) io(e);
        } else {
            static_assert(!std::is_enum_v<T>, "an enum is stored with its largest value: s.io(field, max)");
            v.serialize(*this);
        }
    }
    template <class T, class M>
    void io(T& v, M) {
        static_assert(!state_detail::kVersionTag<M>,
                      "a field with a version names its default: s.io(field, Since{N}, value)");
        size_ += sizeof v;
    }
    template <class T, class L, class H>
    void io_range(T& v, L, H) {
        size_ += sizeof v;
    }
    void io_bytes(void*, size_t size) { size_ += size; }
    template <class T>
    void io_vector(std::vector<T>& v, size_t) {
        size_ += 4 + v.size() * sizeof(T);
    }
    void io_string(std::string& text, size_t) { size_ += 4 + text.size(); }
    void mark(const char (&)[5]) { size_ += 4; }

    size_t size() const { return size_; }

private:
    size_t size_ = 0;
};

// Reads a state saved in format version `version` (by default the newest layout):
// fields added after it take their defaults, fields it held that were removed
// since are read and dropped.
class StateReader : public state_detail::Layout {
public:
    static constexpr bool kLoading = true;
    enum class Pass : uint8_t { Check, Apply };

    StateReader(const uint8_t* data, size_t size, Pass pass, uint32_t version = kNewestLayout)
        : Layout(version), data_(data), size_(size), apply_(pass == Pass::Apply) {}

    template <class T>
    void io(T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t b = 0;
            get(&b, 1);
            if (b > 1) fail();
            if (apply_ && ok_) v = b != 0;
        } else if constexpr (std::is_integral_v<T>) {
            T x{};
            get(&x, sizeof x);
            if (apply_ && ok_) v = x;
        } else if constexpr (state_detail::IsStdArray<T>::value || std::is_array_v<T>) {
            if constexpr (state_detail::kPlainInteger<state_detail::Element<T>>) {
                if (apply_)
                    get(&v, sizeof v);
                else
                    skip(sizeof v);
            } else {
                for (auto& e : v) io(e);
            }
        } else {
            static_assert(!std::is_enum_v<T>, "an enum is stored with its largest value: s.io(field, max)");
            v.serialize(*this);
        }
    }
    // A value (or every element of an array) that must not exceed `max`.
    template <class T, class M>
    void io(T& v, M max) {
        static_assert(!state_detail::kVersionTag<M>,
                      "a field with a version names its default: s.io(field, Since{N}, value)");
        if constexpr (state_detail::IsStdArray<T>::value) {
            for (auto& e : v) bounded(e, static_cast<typename T::value_type>(max));
        } else {
            bounded(v, static_cast<T>(max));
        }
    }
    // A signed value that must lie in lo .. hi.
    template <class T, class L, class H>
    void io_range(T& v, L lo, H hi) {
        ranged(v, static_cast<T>(lo), static_cast<T>(hi));
    }
    // Fields added in a later version: a state older than that has nothing there,
    // and the field takes `def`.
    template <class T, class D>
    void io(T& v, Since since, const D& def) {
        if (holds(since))
            io(v);
        else if (apply_ && ok_)
            assign_default(v, def);
    }
    template <class T, class M, class D>
    void io(T& v, M max, Since since, const D& def) {
        if (holds(since)) return io(v, max);
        T x = v;
        assign_default(x, def);
        if constexpr (state_detail::IsStdArray<T>::value) {
            for (auto& e : x)
                if (!within(e, static_cast<typename T::value_type>(max))) fail();
        } else {
            if (!within(x, static_cast<T>(max))) fail();
        }
        if (apply_ && ok_) v = x;
    }
    template <class T, class L, class H, class D>
    void io_range(T& v, L lo, H hi, Since since, const D& def) {
        if (holds(since)) return io_range(v, lo, hi);
        const T x = static_cast<T>(def);
        if (x < static_cast<T>(lo) || x > static_cast<T>(hi)) fail();
        if (apply_ && ok_) v = x;
    }
    // A removed field that this state's version still holds: read, checked as its
    // type is, and dropped.
    // clang-format off
    template <class T> void removed(const T& stored, Until until) { removed(stored, Since{0}, until); }
    template <class T> void removed(const T&, Since since, Until until) {
        // clang-format on
        if (!holds(since, until)) return;
        T scratch{};
        io(scratch);
    }
    // A removed vector that this state's version still holds: its length checked
    // against `max_size`, its elements skipped.
    template <class T>
    void removed_vector(const std::vector<T>&, size_t max_size, Until until) {
        if (!holds(Since{0}, until)) return;
        std::vector<T> unused;
        const bool apply = apply_;
        apply_ = false;
        io_vector(unused, max_size);
        apply_ = apply;
    }
    void io_bytes(void* data, size_t size) {
        if (apply_)
            get(data, size);
        else
            skip(size);
    }
    template <class T>
    void io_vector(std::vector<T>& v, size_t max_size) {
        static_assert(state_detail::kRawElement<T>);
        uint32_t n = 0;
        get(&n, sizeof n);
        if (n > max_size || size_t(n) * sizeof(T) > remaining()) fail();
        if (!ok_) return;
        if (apply_) {
            v.resize(n);
            get(v.data(), size_t(n) * sizeof(T));
        } else {
            skip(size_t(n) * sizeof(T));
        }
    }
    void io_string(std::string& text, size_t max_size) {
        uint32_t n = 0;
        get(&n, sizeof n);
        if (n > max_size || n > remaining()) fail();
        if (!ok_) return;
        if (apply_) text.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        skip(n);
    }
    void mark(const char (&tag)[5]) {
        char got[4] = {};
        get(got, 4);
        if (std::memcmp(got, tag, 4) != 0) fail();
    }
    void mark(const char (&tag)[5], Since since) {
        if (holds(since)) mark(tag);
    }

    void fail() { ok_ = false; }
    bool ok() const { return ok_; }
    // Every byte read and every check passed.
    bool complete() const { return ok_ && pos_ == size_; }
    size_t remaining() const { return size_ - pos_; }

private:
    // A default is a value of the field's type (a whole record or array), or one
    // value for every element of an array.
    template <class T, class D>
    static void assign_default(T& v, const D& def) {
        if constexpr (std::is_assignable_v<T&, const D&>) {
            v = def;
        } else {
            static_assert(state_detail::IsStdArray<T>::value || std::is_array_v<T>,
                          "a default is a value of the field's type");
            for (auto& e : v) assign_default(e, def);
        }
    }
    template <class T>
    static bool within(T x, T max) {
        static_assert((std::is_integral_v<T> || std::is_enum_v<T>)&&!std::is_same_v<T, bool>, "a bool needs no bound");
        if constexpr (std::is_enum_v<T>) {
            using U = std::underlying_type_t<T>;
            return !(U(x) > U(max) || U(x) < U(0));
        } else if constexpr (std::is_signed_v<T>) {
            return !(x > max || x < T(0));
        } else {
            return !(x > max);
        }
    }
    template <class T>
    void bounded(T& v, T max) {
        T x{};
        get(&x, sizeof x);
        if (!within(x, max)) fail();
        if (apply_ && ok_) v = x;
    }
    template <class T>
    void ranged(T& v, T lo, T hi) {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
        T x{};
        get(&x, sizeof x);
        if (x < lo || x > hi) fail();
        if (apply_ && ok_) v = x;
    }
    void get(void* out, size_t n) {
        if (!ok_ || n > remaining()) {
            ok_ = false;
            return;
        }
        // An empty vector's storage may be null, which memcpy must not be given
        // even for no bytes.
        if (n != 0) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
    }
    void skip(size_t n) {
        if (!ok_ || n > remaining()) {
            ok_ = false;
            return;
        }
        pos_ += n;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool apply_;
    bool ok_ = true;
};

}  // namespace mivoda
