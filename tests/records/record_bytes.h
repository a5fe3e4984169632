// Test helpers: the bytes a record writes in each binary flavour, and
// reading a record back from given bytes in each flavour.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>

namespace testbytes {

inline std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

template <class R>
std::string StreamBytes(const R& rec) {
    std::ostringstream out;
    rec.WriteStream(out);
    return out.str();
}

template <class R>
std::string FileBytes(const R& rec) {
    FILE* f = std::tmpfile();
    if (f == nullptr || !rec.WriteFile(f)) {
        if (f) std::fclose(f);
        return "<write failed>";
    }
    std::string bytes(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    std::size_t got = std::fread(&bytes[0], 1, bytes.size(), f);
    std::fclose(f);
    bytes.resize(got);
    return bytes;
}

// Reads `rec` from the bytes through a stream; true when the stream is good
// or at its end without failing.
template <class R>
bool ReadFromStream(R& rec, const std::string& bytes) {
    std::istringstream in(bytes);
    rec.ReadStream(in);
    return !in.fail();
}

template <class R>
bool ReadFromFile(R& rec, const std::string& bytes) {
    FILE* f = std::tmpfile();
    if (f == nullptr) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    bool ok = rec.ReadFile(f);
    std::fclose(f);
    return ok;
}

}  // namespace testbytes
