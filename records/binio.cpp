#include "binio.h"

namespace {

// Reads `length` bytes into `text` in chunks; returns how many arrived. The
// text grows only by the bytes that actually arrive.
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

int CountResult(std::size_t n) {
    return n > static_cast<std::size_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(n);
}

// What became of one string written to or read from a FILE*.
struct StringTransfer {
    bool length = false;    // the length went out or came in
    uint32_t stored = 0;    // the length written or read
    std::size_t bytes = 0;  // bytes of the text written or read
    bool Whole() const { return length && bytes == stored; }
};

// Writes the length and, when it went out and the text is not empty, the
// bytes. A text too long for the length writes nothing.
StringTransfer PutStringFile(const std::string& text, FILE* file) {
    StringTransfer t;
    if (!bin::FitsCount(text.size())) return t;
    t.stored = static_cast<uint32_t>(text.size());
    unsigned char len[4];
    bin::EncodeU32(t.stored, len);
    t.length = std::fwrite(len, 4, 1, file) == 1;
    if (t.length && !text.empty()) t.bytes = std::fwrite(text.data(), 1, text.size(), file);
    return t;
}

// Empties `text`, reads the length and then the bytes that arrive, and cuts
// the text at its first NUL byte.
StringTransfer GetStringFile(std::string& text, FILE* file) {
    StringTransfer t;
    text.clear();
    unsigned char len[4] = {0, 0, 0, 0};
    t.length = std::fread(len, 4, 1, file) == 1;
    if (!t.length) return t;
    t.stored = bin::DecodeU32(len);
    t.bytes = ReadChunked(text, t.stored, [file](char* p, std::size_t n) {
        return std::fread(p, 1, n, file);
    });
    CutAtNul(text);
    return t;
}

}  // namespace

int WriteString(const std::string& text, FILE* file) {
    StringTransfer t = PutStringFile(text, file);
    if (!t.length) return 0;
    return text.empty() ? 1 : CountResult(t.bytes);
}

std::ostream& WriteString(const std::string& text, std::ostream& stream) {
    if (!bin::FitsCount(text.size())) {
        stream.setstate(std::ios::failbit);
        return stream;
    }
    unsigned char len[4];
    bin::EncodeU32(static_cast<uint32_t>(text.size()), len);
    stream.write(reinterpret_cast<const char*>(len), 4);
    if (stream.good() && !text.empty())
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    return stream;
}

int ReadString(std::string& text, FILE* file) {
    StringTransfer t = GetStringFile(text, file);
    if (!t.length) return 0;
    return t.stored == 0 ? 1 : CountResult(t.bytes);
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

void FileSink::PutString(const std::string& text) {
    if (ok_ && !PutStringFile(text, file_).Whole()) ok_ = false;
}

std::size_t FileSource::GetBytes(void* data, std::size_t n) {
    if (!ok_) return 0;
    std::size_t got = std::fread(data, 1, n, file_);
    if (got < n) ok_ = false;
    return got;
}

void FileSource::GetString(std::string& text) {
    if (ok_ && !GetStringFile(text, file_).Whole()) ok_ = false;
}

}  // namespace bin
