// Test helpers: a record's binary form through both flavours, and reading
// given bytes through both flavours.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

namespace testbytes {

inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

inline std::string U32(uint32_t v) {
    return Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

inline std::string Str(const std::string& text) { return U32(static_cast<uint32_t>(text.size())) + text; }

inline std::string F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
}

inline std::string F64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return U32(static_cast<uint32_t>(bits)) + U32(static_cast<uint32_t>(bits >> 32));
}

// The bytes WriteStream produces; checks that WriteFile produces the same
// bytes and reports success.
template <class R>
std::string Written(const R& rec) {
    std::ostringstream out;
    rec.WriteStream(out);
    EXPECT_TRUE(out.good());
    FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    if (!f) return out.str();
    EXPECT_TRUE(rec.WriteFile(f));
    std::string fileBytes(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(&fileBytes[0], 1, fileBytes.size(), f), fileBytes.size());
    std::fclose(f);
    EXPECT_EQ(fileBytes, out.str());
    return out.str();
}

// A temporary file holding `bytes`, positioned at its start; closed when the
// pointer goes.
using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;
inline FilePtr TempFileWith(const std::string& bytes) {
    FilePtr file(std::tmpfile(), std::fclose);
    EXPECT_NE(file, nullptr);
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file.get());
        std::rewind(file.get());
    }
    return file;
}

// Everything in `file`, from its start.
inline std::string FileContents(FILE* file) {
    std::rewind(file);
    std::string bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<char>(c));
    return bytes;
}

// Reads `bytes` into a copy of `start` through the stream flavour and into
// another copy through the FILE* flavour; reports whether each succeeded.
template <class R>
struct ReadResult {
    R viaStream;
    R viaFile;
    bool streamOk;
    bool fileOk;
};

template <class R>
ReadResult<R> ReadBoth(const std::string& bytes, const R& start) {
    ReadResult<R> r{start, start, false, false};
    std::istringstream in(bytes);
    r.viaStream.ReadStream(in);
    r.streamOk = !in.fail();
    FilePtr f = TempFileWith(bytes);
    if (f) r.fileOk = r.viaFile.ReadFile(f.get());
    return r;
}

}  // namespace testbytes
