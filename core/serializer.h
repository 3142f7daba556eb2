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

namespace state_detail {
template <class T> struct IsStdArray : std::false_type {};
template <class T, size_t N> struct IsStdArray<std::array<T, N>> : std::true_type {};

// Integers (not bool) whose arrays are stored as one block of bytes.
// The element type of a std::array or a built-in array.
template <class T> using Element = std::remove_cvref_t<decltype(std::declval<T&>()[0])>;

template <class T> inline constexpr bool kPlainInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Vector elements stored as their bytes: integers, or records of integers only
// (every byte pattern a valid value), such as a stereo sample.
template <class T>
inline constexpr bool kRawElement =
    kPlainInteger<T> || (std::is_class_v<T> && std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>);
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
// value (a small handle, or a reference type such as Packer&).
template <class Sink> class BasicStateWriter {
public:
    static constexpr bool kLoading = false;

    explicit BasicStateWriter(Sink out) : out_(out) {}

    template <class T> void io(T& v) {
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
    template <class T, class M> void io(T& v, M) {
        if constexpr (state_detail::IsStdArray<T>::value) {
            for (auto& e : v) put_scalar(e);
        } else {
            put_scalar(v);
        }
    }
    template <class T, class L, class H> void io_range(T& v, L, H) { put_scalar(v); }
    // Bytes of a store, as they are.
    void io_bytes(void* data, size_t size) { put(data, size); }
    // A vector of integers (or records of integers): its length (at most
    // `max_size`), then its elements.
    template <class T> void io_vector(std::vector<T>& v, size_t max_size) {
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
    template <class T> void put_scalar(T& v) {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>);
        put(&v, sizeof v);
    }
    void put(const void* data, size_t size) { out_.put(static_cast<const uint8_t*>(data), size); }

    Sink out_;
};

using StateWriter = BasicStateWriter<ByteVectorSink>;

// Counts the bytes a StateWriter would produce, without producing them.
class StateSizer {
public:
    static constexpr bool kLoading = false;

    template <class T> void io(T& v) {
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
    template <class T, class M> void io(T& v, M) { size_ += sizeof v; }
    template <class T, class L, class H> void io_range(T& v, L, H) { size_ += sizeof v; }
    void io_bytes(void*, size_t size) { size_ += size; }
    template <class T> void io_vector(std::vector<T>& v, size_t) { size_ += 4 + v.size() * sizeof(T); }
    void io_string(std::string& text, size_t) { size_ += 4 + text.size(); }
    void mark(const char (&)[5]) { size_ += 4; }

    size_t size() const { return size_; }

private:
    size_t size_ = 0;
};

class StateReader {
public:
    static constexpr bool kLoading = true;
    enum class Pass : uint8_t { Check, Apply };

    StateReader(const uint8_t* data, size_t size, Pass pass) : data_(data), size_(size), apply_(pass == Pass::Apply) {}

    template <class T> void io(T& v) {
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
    template <class T, class M> void io(T& v, M max) {
        if constexpr (state_detail::IsStdArray<T>::value) {
            for (auto& e : v) bounded(e, static_cast<typename T::value_type>(max));
        } else {
            bounded(v, static_cast<T>(max));
        }
    }
    // A signed value that must lie in lo .. hi.
    template <class T, class L, class H> void io_range(T& v, L lo, H hi) {
        ranged(v, static_cast<T>(lo), static_cast<T>(hi));
    }
    void io_bytes(void* data, size_t size) {
        if (apply_)
            get(data, size);
        else
            skip(size);
    }
    template <class T> void io_vector(std::vector<T>& v, size_t max_size) {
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

    void fail() { ok_ = false; }
    bool ok() const { return ok_; }
    // Every byte read and every check passed.
    bool complete() const { return ok_ && pos_ == size_; }
    size_t remaining() const { return size_ - pos_; }

private:
    template <class T> void bounded(T& v, T max) {
        static_assert((std::is_integral_v<T> || std::is_enum_v<T>) && !std::is_same_v<T, bool>,
                      "a bool needs no bound");
        T x{};
        get(&x, sizeof x);
        if constexpr (std::is_enum_v<T>) {
            using U = std::underlying_type_t<T>;
            if (U(x) > U(max) || U(x) < U(0)) fail();
        } else if constexpr (std::is_signed_v<T>) {
            if (x > max || x < T(0)) fail();
        } else {
            if (x > max) fail();
        }
        if (apply_ && ok_) v = x;
    }
    template <class T> void ranged(T& v, T lo, T hi) {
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
        std::memcpy(out, data_ + pos_, n);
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
