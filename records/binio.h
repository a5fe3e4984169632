// Binary record forms: element encodings, length-prefixed strings and the
// shared machinery that every record uses to write and read itself in its two
// flavours (C stdio FILE* and iostreams), including the chain of older forms.
//
// Every element is written byte by byte in little-endian order whatever the
// host: 32-bit integers, IEEE floats and doubles, one byte per bool, strings
// and byte vectors as a uint32 count followed by the bytes, sets, maps and
// other vectors as a uint32 count followed by their elements. A string or
// container whose size does not fit that count is not written at all (no
// count, no elements) and the write fails, rather than storing a wrapped
// count that would corrupt the record.
//
// A record opts in by providing
//   static constexpr uint8_t kBinaryVersion = N;        // its own form
//   using OlderForm = SomeClass;                        // optional: form N-1
//   template <class Self, class Ar>
//   static void BinaryFields(Self& self, Ar& ar);       // fields in order
// and, when it has an older form, a free `Upgrade(const Older&, Record&)`.
// BinaryFields lists the stored elements once; the same list drives writing
// and reading in both flavours:
//   ar.EmptyFirst(self.Set, self.Map);   // containers emptied before reading
//   ar.template Base<BaseClass>(self);   // a base part, by the base's own form
//   ar(self.Type)(self.Label)(self.AllowedResponses);
//   ar(bin::StartsAtZero(self.Count));   // read through a value starting at 0
// QX_BINARY_FORM then declares the four members ReadFile, ReadStream,
// WriteFile and WriteStream on top of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4,
              "float must be IEEE 754 single precision");
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8,
              "double must be IEEE 754 double precision");

// Writes the uint32 length and then the bytes. Returns 0 when the length
// could not be written (nothing more is written then) or the text is too long
// for it (nothing is written); otherwise 1 for an empty text, else the number
// of bytes written.
int WriteString(const std::string& text, FILE* file);
// Writes the uint32 length and, while the stream is good, the bytes. A text
// too long for the length writes nothing and sets failbit.
std::ostream& WriteString(const std::string& text, std::ostream& stream);
// Empties `text` and reads a string stored by WriteString. Returns 0 on
// failure, 1 for a stored empty text, otherwise the number of bytes read (a
// text cut short by the end of the file keeps the bytes that arrived). The
// text ends at its first NUL byte; all stored bytes are consumed.
int ReadString(std::string& text, FILE* file);
// Empties `text` and reads a string; `text` is set only when every byte
// arrived. The text ends at its first NUL byte.
std::istream& ReadString(std::string& text, std::istream& stream);

namespace bin {

// Bytes of long strings and byte vectors are read in pieces of this size, so
// a stored length larger than the input never leads to a large allocation.
constexpr std::size_t kReadChunk = 64 * 1024;

// Whether a string or container of `size` elements can be stored: its count
// is a uint32.
constexpr bool FitsCount(std::size_t size) {
    return static_cast<uint64_t>(size) <= std::numeric_limits<uint32_t>::max();
}

// --- element encodings -------------------------------------------------------

inline void EncodeU32(uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
inline uint32_t DecodeU32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void EncodeU64(uint64_t v, unsigned char* p) {
    EncodeU32(static_cast<uint32_t>(v), p);
    EncodeU32(static_cast<uint32_t>(v >> 32), p + 4);
}
inline uint64_t DecodeU64(const unsigned char* p) {
    return uint64_t(DecodeU32(p)) | (uint64_t(DecodeU32(p + 4)) << 32);
}

// Fixed-width scalar kinds: their stored size and their little-endian bytes.
// An element read in place whose bytes are cut short takes the bytes that did
// arrive over its first bytes, so Decode starts from the current value.
template <class T>
struct Scalar;

template <>
struct Scalar<uint8_t> {
    static constexpr std::size_t kSize = 1;
    static void Encode(uint8_t v, unsigned char* p) { p[0] = v; }
    static uint8_t Decode(const unsigned char* p) { return p[0]; }
};
template <>
struct Scalar<bool> {
    static constexpr std::size_t kSize = 1;
    static void Encode(bool v, unsigned char* p) { p[0] = v ? 1 : 0; }
    static bool Decode(const unsigned char* p) { return p[0] != 0; }
};
template <>
struct Scalar<uint32_t> {
    static constexpr std::size_t kSize = 4;
    static void Encode(uint32_t v, unsigned char* p) { EncodeU32(v, p); }
    static uint32_t Decode(const unsigned char* p) { return DecodeU32(p); }
};
template <>
struct Scalar<int32_t> {
    static constexpr std::size_t kSize = 4;
    static void Encode(int32_t v, unsigned char* p) { EncodeU32(static_cast<uint32_t>(v), p); }
    static int32_t Decode(const unsigned char* p) { return static_cast<int32_t>(DecodeU32(p)); }
};
template <>
struct Scalar<float> {
    static constexpr std::size_t kSize = 4;
    static void Encode(float v, unsigned char* p) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        EncodeU32(bits, p);
    }
    static float Decode(const unsigned char* p) {
        uint32_t bits = DecodeU32(p);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
};
template <>
struct Scalar<double> {
    static constexpr std::size_t kSize = 8;
    static void Encode(double v, unsigned char* p) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        EncodeU64(bits, p);
    }
    static double Decode(const unsigned char* p) {
        uint64_t bits = DecodeU64(p);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
};

template <class T, class = void>
struct IsScalar : std::false_type {};
template <class T>
struct IsScalar<T, std::void_t<decltype(Scalar<T>::kSize)>> : std::true_type {};

template <class T>
struct IsSet : std::false_type {};
template <class K, class C, class A>
struct IsSet<std::set<K, C, A>> : std::true_type {};

// Sequences of records or strings; a vector of char is a byte run instead.
template <class T>
struct IsSequence : std::false_type {};
template <class T, class A>
struct IsSequence<std::vector<T, A>> : std::bool_constant<!std::is_same_v<T, char>> {};

template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};

// --- byte sinks and sources ----------------------------------------------------

// FILE* flavour of writing: every write is tested; after the first failure
// nothing more is written and ok() stays false.
class FileSink {
public:
    explicit FileSink(FILE* file) : file_(file) {}
    bool ok() const { return ok_; }
    void Fail() { ok_ = false; }
    void PutBytes(const void* data, std::size_t n);
    // Fails unless the length and every byte were written.
    void PutString(const std::string& text);
    template <class R>
    void PutRecord(const R& rec) {
        if (ok_ && !rec.WriteFile(file_)) ok_ = false;
    }
    template <class B, class R>
    void PutBase(const R& rec) {
        if (ok_ && !rec.B::WriteFile(file_)) ok_ = false;
    }

private:
    FILE* file_;
    bool ok_ = true;
};

// Stream flavour of writing: every element is written; the stream's state
// tells the caller afterwards.
class StreamSink {
public:
    explicit StreamSink(std::ostream& stream) : stream_(stream) {}
    bool ok() const { return stream_.good(); }
    void Fail() { stream_.setstate(std::ios::failbit); }
    void PutBytes(const void* data, std::size_t n) {
        stream_.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    }
    void PutString(const std::string& text) { WriteString(text, stream_); }
    template <class R>
    void PutRecord(const R& rec) { rec.WriteStream(stream_); }
    template <class B, class R>
    void PutBase(const R& rec) { rec.B::WriteStream(stream_); }

private:
    std::ostream& stream_;
};

// FILE* flavour of reading: every read is tested; after the first failure
// nothing more is read, so the fields after it keep their values.
class FileSource {
public:
    explicit FileSource(FILE* file) : file_(file) {}
    bool ok() const { return ok_; }
    // Whether the next element is read at all: not after a failure.
    bool ReadsOn() const { return ok_; }
    void Fail() { ok_ = false; }
    // Reads up to n bytes; returns how many arrived. Fewer than n fails.
    std::size_t GetBytes(void* data, std::size_t n);
    // Fails unless the length and every stored byte arrived; a text cut short
    // keeps the bytes that did.
    void GetString(std::string& text);
    template <class R>
    void GetRecord(R& rec) {
        if (ok_ && !rec.ReadFile(file_)) ok_ = false;
    }
    template <class B, class R>
    void GetBase(R& rec) {
        if (ok_ && !rec.B::ReadFile(file_)) ok_ = false;
    }

private:
    FILE* file_;
    bool ok_ = true;
};

// Stream flavour of reading: reads go on without tests between elements; a
// failed stream reads nothing further, so strings and containers after the
// failure end empty and other fields keep their values.
class StreamSource {
public:
    explicit StreamSource(std::istream& stream) : stream_(stream) {}
    bool ok() const { return !stream_.fail(); }
    // Every element is read, from a failed stream too: strings, byte vectors
    // and containers then end empty, other fields keep their values.
    bool ReadsOn() const { return true; }
    void Fail() { stream_.setstate(std::ios::failbit); }
    std::size_t GetBytes(void* data, std::size_t n) {
        stream_.read(static_cast<char*>(data), static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(stream_.gcount());
    }
    void GetString(std::string& text) { ReadString(text, stream_); }
    template <class R>
    void GetRecord(R& rec) { rec.ReadStream(stream_); }
    template <class B, class R>
    void GetBase(R& rec) { rec.B::ReadStream(stream_); }

private:
    std::istream& stream_;
};

// Reads a byte vector's bytes (count already read) in chunks, appending to
// `out`; returns false when the input ended first.
template <class Source>
bool GetByteRun(Source& in, uint32_t count, std::vector<char>& out) {
    std::size_t left = count;
    while (left > 0) {
        std::size_t want = left < kReadChunk ? left : kReadChunk;
        std::size_t old = out.size();
        out.resize(old + want);
        std::size_t got = in.GetBytes(out.data() + old, want);
        out.resize(old + got);
        if (got < want) return false;
        left -= got;
    }
    return true;
}

// A scalar field that a reader takes through a temporary starting at 0:
// `ar(bin::StartsAtZero(self.F))`. The stream flavour then stores that value
// whatever happened (0 when nothing could be read, or the bytes that arrived
// over 0); the FILE* flavour stores it only when it was read whole.
template <class T>
struct StartsAtZeroRef {
    T& field;
};
template <class T>
StartsAtZeroRef<T> StartsAtZero(T& field) {
    return StartsAtZeroRef<T>{field};
}

// --- archives: one field list, two directions ----------------------------------

template <class Sink>
class Writer {
public:
    explicit Writer(Sink sink) : sink_(sink) {}
    bool ok() const { return sink_.ok(); }

    void Version(uint8_t v) { Put(v); }

    template <class... C>
    void EmptyFirst(const C&...) {}

    template <class B, class R>
    Writer& Base(const R& rec) {
        sink_.template PutBase<B>(rec);
        return *this;
    }

    template <class T>
    Writer& operator()(const T& value) {
        Put(value);
        return *this;
    }
    template <class T>
    Writer& operator()(const StartsAtZeroRef<T>& ref) {
        Put(ref.field);
        return *this;
    }

private:
    template <class T>
    void Put(const T& value) {
        if constexpr (IsScalar<T>::value) {
            unsigned char buf[8];
            Scalar<T>::Encode(value, buf);
            sink_.PutBytes(buf, Scalar<T>::kSize);
        } else if constexpr (std::is_same_v<T, std::string>) {
            sink_.PutString(value);
        } else if constexpr (std::is_same_v<T, std::vector<char>>) {
            if (!PutCount(value.size())) return;
            if (!value.empty()) sink_.PutBytes(value.data(), value.size());
        } else if constexpr (IsSet<T>::value || IsSequence<T>::value) {
            if (!PutCount(value.size())) return;
            for (const auto& element : value) Put(element);
        } else if constexpr (IsMap<T>::value) {
            if (!PutCount(value.size())) return;
            for (const auto& entry : value) {
                Put(entry.first);
                Put(entry.second);
            }
        } else {
            sink_.PutRecord(value);
        }
    }

    // The count of a byte vector or container; one that does not fit fails
    // the write with nothing written, and its elements must not follow.
    bool PutCount(std::size_t size) {
        if (!FitsCount(size)) {
            sink_.Fail();
            return false;
        }
        Put(static_cast<uint32_t>(size));
        return true;
    }

    Sink sink_;
};

template <class Source>
class Reader {
public:
    explicit Reader(Source source) : source_(source) {}
    bool ok() const { return source_.ok(); }
    void Fail() { source_.Fail(); }

    // The version byte starts at 0; a failed read leaves it 0.
    uint8_t Version() {
        uint8_t v = 0;
        Get(v);
        return v;
    }

    // Containers that a record empties before it reads its first field.
    template <class... C>
    void EmptyFirst(C&... containers) {
        (containers.clear(), ...);
    }

    template <class B, class R>
    Reader& Base(R& rec) {
        source_.template GetBase<B>(rec);
        return *this;
    }

    template <class T>
    Reader& operator()(T& value) {
        Get(value);
        return *this;
    }
    template <class T>
    Reader& operator()(StartsAtZeroRef<T> ref) {
        if (!source_.ReadsOn()) return *this;
        T value{};
        Get(value);
        // ReadsOn stays true in the stream flavour; in the FILE* flavour it
        // is false once this read failed.
        if (source_.ReadsOn()) ref.field = value;
        return *this;
    }

private:
    template <class T>
    void Get(T& value) {
        if (!source_.ReadsOn()) return;
        if constexpr (IsScalar<T>::value) {
            if (!source_.ok()) return;
            unsigned char buf[8];
            Scalar<T>::Encode(value, buf);
            if (source_.GetBytes(buf, Scalar<T>::kSize) < Scalar<T>::kSize) source_.Fail();
            value = Scalar<T>::Decode(buf);
        } else if constexpr (std::is_same_v<T, std::string>) {
            source_.GetString(value);
        } else if constexpr (std::is_same_v<T, std::vector<char>>) {
            value.clear();
            uint32_t count = 0;
            Get(count);
            if (source_.ok() && !GetByteRun(source_, count, value)) source_.Fail();
        } else if constexpr (IsSet<T>::value || IsSequence<T>::value) {
            // Elements are read into a temporary and added in turn: a set
            // drops a repeated key, a vector appends. The element whose read
            // fails is not added and ends the reading.
            value.clear();
            uint32_t count = 0;
            Get(count);
            for (uint32_t i = 0; i < count && source_.ok(); ++i) {
                typename T::value_type element{};
                Get(element);
                if (!source_.ok()) break;
                if constexpr (IsSet<T>::value)
                    value.insert(std::move(element));
                else
                    value.push_back(std::move(element));
            }
        } else if constexpr (IsMap<T>::value) {
            value.clear();
            uint32_t count = 0;
            Get(count);
            for (uint32_t i = 0; i < count && source_.ok(); ++i) {
                typename T::key_type key{};
                typename T::mapped_type mapped{};
                Get(key);
                Get(mapped);
                if (!source_.ok()) break;
                value[key] = mapped;
            }
        } else {
            source_.GetRecord(value);
        }
    }

    Source source_;
};

// --- the version chain -----------------------------------------------------------

template <class R, class = void>
struct OlderFormOf {
    using type = void;
};
template <class R>
struct OlderFormOf<R, std::void_t<typename R::OlderForm>> {
    using type = typename R::OlderForm;
};

// Reads a record whose version byte `v` has already been read. The record's
// own version reads its fields; a newer one fails with the record unchanged;
// an older one is read by the older form (which applies the same rule), then
// converted upward with Upgrade into a fresh record that replaces this one.
template <class R, class Source>
bool ReadFromVersion(R& rec, uint8_t v, Reader<Source>& in) {
    if (v == R::kBinaryVersion) {
        R::BinaryFields(rec, in);
        return in.ok();
    }
    using Older = typename OlderFormOf<R>::type;
    if constexpr (!std::is_void_v<Older>) {
        if (v < R::kBinaryVersion) {
            Older older;
            if (!ReadFromVersion(older, v, in)) return false;
            R fresh;
            Upgrade(older, fresh);
            rec = fresh;
            return true;
        }
    }
    in.Fail();
    return false;
}

template <class R>
bool ReadRecord(R& rec, FILE* file) {
    Reader<FileSource> in{FileSource(file)};
    uint8_t v = in.Version();
    if (!in.ok()) return false;
    return ReadFromVersion(rec, v, in);
}

template <class R>
std::istream& ReadRecord(R& rec, std::istream& stream) {
    Reader<StreamSource> in{StreamSource(stream)};
    ReadFromVersion(rec, in.Version(), in);
    return stream;
}

template <class R>
bool WriteRecord(const R& rec, FILE* file) {
    Writer<FileSink> out{FileSink(file)};
    out.Version(R::kBinaryVersion);
    R::BinaryFields(rec, out);
    return out.ok();
}

template <class R>
std::ostream& WriteRecord(const R& rec, std::ostream& stream) {
    Writer<StreamSink> out{StreamSink(stream)};
    out.Version(R::kBinaryVersion);
    R::BinaryFields(rec, out);
    return stream;
}

}  // namespace bin

// Declares a record's four binary members on top of its BinaryFields, in the
// conventional order ReadFile, ReadStream, WriteFile, WriteStream. Pass
// `virtual` for the root of a polymorphic family, nothing otherwise; a form
// that derives from such a root and marks other members `override` declares
// them with QX_BINARY_FORM_OVERRIDE().
#define QX_BINARY_FORM(VIRTUAL) QX_BINARY_FORM_(VIRTUAL, )
#define QX_BINARY_FORM_OVERRIDE() QX_BINARY_FORM_(, override)
#define QX_BINARY_FORM_(VIRTUAL, OVERRIDE)                                                      \
    VIRTUAL bool ReadFile(FILE* file) OVERRIDE { return ::bin::ReadRecord(*this, file); }       \
    VIRTUAL std::istream& ReadStream(std::istream& stream) OVERRIDE {                          \
        return ::bin::ReadRecord(*this, stream);                                               \
    }                                                                                          \
    VIRTUAL bool WriteFile(FILE* file) const OVERRIDE { return ::bin::WriteRecord(*this, file); } \
    VIRTUAL std::ostream& WriteStream(std::ostream& stream) const OVERRIDE {                   \
        return ::bin::WriteRecord(*this, stream);                                              \
    }

// The same four members declared only, for a record whose older form is
// declared after it (in a header of its own); QX_BINARY_FORM_DEFINE(Class)
// then defines them in a source file that sees the older form complete.
#define QX_BINARY_FORM_DECLARED()                                  \
    bool ReadFile(FILE* file);                                     \
    std::istream& ReadStream(std::istream& stream);                \
    bool WriteFile(FILE* file) const;                              \
    std::ostream& WriteStream(std::ostream& stream) const;

#define QX_BINARY_FORM_DEFINE(CLASS)                                                            \
    bool CLASS::ReadFile(FILE* file) { return ::bin::ReadRecord(*this, file); }                  \
    std::istream& CLASS::ReadStream(std::istream& stream) { return ::bin::ReadRecord(*this, stream); } \
    bool CLASS::WriteFile(FILE* file) const { return ::bin::WriteRecord(*this, file); }          \
    std::ostream& CLASS::WriteStream(std::ostream& stream) const {                              \
        return ::bin::WriteRecord(*this, stream);                                               \
    }
