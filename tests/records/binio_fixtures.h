// Helpers for tests of binary record forms: byte texts, temporary files
// holding given bytes, and both flavours of writing and reading a record.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

namespace testutil {

inline std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// A temporary file holding `bytes`, positioned at its start.
inline FilePtr TempFileWith(const std::string& bytes) {
    FilePtr file(std::tmpfile(), std::fclose);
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

template <class R>
std::string StreamForm(const R& rec) {
    std::ostringstream out;
    rec.WriteStream(out);
    return out.str();
}

// The bytes WriteFile produced; `ok` receives its result.
template <class R>
std::string FileForm(const R& rec, bool& ok) {
    FilePtr file(std::tmpfile(), std::fclose);
    ok = rec.WriteFile(file.get());
    return FileContents(file.get());
}

// A record read from the same bytes by both flavours, starting from `start`.
template <class R>
struct BothReads {
    R stream, file;
    bool streamOk = false, fileOk = false;
};

template <class R>
BothReads<R> ReadBoth(const R& start, const std::string& bytes) {
    BothReads<R> r{start, start};
    std::istringstream in(bytes);
    r.streamOk = !r.stream.ReadStream(in).fail();
    FilePtr file = TempFileWith(bytes);
    r.fileOk = r.file.ReadFile(file.get());
    return r;
}

}  // namespace testutil
