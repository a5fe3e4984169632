#include "binio.h"

namespace {

// Reads `length` bytes into `text` in chunks; returns how many arrived.
template <class ReadFn>
std::size_t ReadChunked(std::string& text, std::size_t length, ReadFn read) {
    std::size_t total = 0;
    while (total < length) {
        std::size_t want = length - total < bin::kReadChunk ? length - total : bin::kReadChunk;
        text.resize(total + want);
        std::size_t got = read(&text[total], want);
        total += got;
        if (got < want) break;
    }
    text.resize(total);
    return total;
}

// A stored text ends at its first NUL byte.
void CutAtNul(std::string& text) {
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
}

}  // namespace

int WriteString(const std::string& text, FILE* file) {
    unsigned char len[4];
    bin::EncodeU32(static_cast<uint32_t>(text.size()), len);
    std::size_t items = std::fwrite(len, 4, 1, file);
    if (text.empty()) return static_cast<int>(items);
    if (items != 1) return 0;
    std::size_t written = std::fwrite(text.data(), 1, text.size(), file);
    return written > static_cast<std::size_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(written);
}

std::ostream& WriteString(const std::string& text, std::ostream& stream) {
    unsigned char len[4];
    bin::EncodeU32(static_cast<uint32_t>(text.size()), len);
    stream.write(reinterpret_cast<const char*>(len), 4);
    if (stream.good() && !text.empty())
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    return stream;
}

int ReadString(std::string& text, FILE* file) {
    text.clear();
    unsigned char len[4] = {0, 0, 0, 0};
    std::size_t items = std::fread(len, 4, 1, file);
    uint32_t length = items == 1 ? bin::DecodeU32(len) : 0;
    if (length == 0) return static_cast<int>(items);
    std::size_t got = ReadChunked(text, length, [file](char* p, std::size_t n) {
        return std::fread(p, 1, n, file);
    });
    CutAtNul(text);
    return got > static_cast<std::size_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(got);
}

std::istream& ReadString(std::string& text, std::istream& stream) {
    text.clear();
    unsigned char len[4] = {0, 0, 0, 0};
    stream.read(reinterpret_cast<char*>(len), 4);
    if (!stream.good()) return stream;
    uint32_t length = bin::DecodeU32(len);
    if (length == 0) return stream;
    std::string buffer;
    ReadChunked(buffer, length, [&stream](char* p, std::size_t n) {
        stream.read(p, static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(stream.gcount());
    });
    if (stream.good()) {
        CutAtNul(buffer);
        text.swap(buffer);
    }
    return stream;
}

namespace bin {

void FileSink::PutBytes(const void* data, std::size_t n) {
    if (!ok_) return;
    if (std::fwrite(data, n, 1, file_) != 1) ok_ = false;
}

std::size_t FileSource::GetBytes(void* data, std::size_t n) {
    if (!ok_) return 0;
    std::size_t got = std::fread(data, 1, n, file_);
    if (got < n) ok_ = false;
    return got;
}

}  // namespace bin
