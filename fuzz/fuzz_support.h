// Shared pieces of the fuzz targets: a check that stops the run with a
// message (libFuzzer then keeps the input), the first byte of an input as a
// selector into a table of readers, a silenced standard output, and one
// temporary file per process for readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

// Stops the run when a property that must hold does not.
#define QX_FUZZ_CHECK(cond)                                                              \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

namespace fuzz {

// An input split into its first byte, which picks one of `count` entries, and
// the bytes after it. An empty input picks nothing.
struct Selected {
    std::size_t index = 0;
    std::string rest;
};
inline bool Select(const uint8_t* data, std::size_t size, std::size_t count, Selected& out) {
    if (size == 0 || count == 0) return false;
    out.index = data[0] % count;
    out.rest.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    return true;
}

// Sends standard output to /dev/null: some readers print progress lines there.
// libFuzzer reports on standard error, which stays.
void QuietStdout();

// A file under $TMPDIR (else /dev/shm, else /tmp) made once per process with
// mkstemp, holding the bytes of the last Write; removed when the process
// exits normally.
class TempFile {
public:
    static TempFile& Get();
    const std::string& path() const { return path_; }
    void Write(const std::string& bytes);

private:
    TempFile();
    std::string path_;
};

}  // namespace fuzz

// --- seed corpora ----------------------------------------------------------------
//
// A target's seeds are built from the source tree's test data and examples
// when it is asked for them: with QX_FUZZ_WRITE_SEEDS naming a directory, the
// target's LLVMFuzzerInitialize writes its seeds there and the process exits.
// Nothing generated is kept in the tree.

namespace fuzz {

class Seeds {
public:
    explicit Seeds(std::string dir) : dir_(std::move(dir)) {}
    // One seed: the selector byte, then the bytes. Equal seeds are kept once.
    void Add(std::size_t selector, const std::string& bytes);

private:
    std::string dir_;
};

// When seeds are asked for, hands them to `write` and exits.
void WriteSeedsIfAsked(void (*write)(Seeds&));

// The files under tests/data/ and examples/ whose names end in one of the
// suffixes ("" takes every file), sorted by path.
std::vector<std::string> SourceFiles(const std::vector<std::string>& suffixes);
std::string ReadWhole(const std::string& path);
inline bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
// The distinct short pieces of the text files (split at markup, quotes,
// commas and line ends): element content, attribute values, lines.
std::vector<std::string> SourcePieces();

// The text up to its first character that cannot be part of a decimal
// number, so that the C library's scanners see no hex form, "inf" or "nan".
std::string DecimalCharacters(const std::string& text);

// --- selector targets ------------------------------------------------------------

// One entry of a target's table: what checks an input, and what adds the
// entry's seeds under its selector byte.
struct Entry {
    void (*check)(const std::string& input);
    void (*seed)(Seeds& seeds, std::size_t selector);
};

// Seeds an entry with the short pieces of the source tree's text files.
void SeedWithPieces(Seeds& seeds, std::size_t selector);

}  // namespace fuzz

// The libFuzzer entry points of a target whose first input byte picks an
// entry of `table` (an array of fuzz::Entry) for the bytes after it.
#define QX_FUZZ_SELECTOR_TARGET(table)                                                          \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                        \
        fuzz::WriteSeedsIfAsked([](fuzz::Seeds& seeds) {                                        \
            for (std::size_t i = 0; i < std::size(table); ++i) table[i].seed(seeds, i);         \
        });                                                                                     \
        return 0;                                                                               \
    }                                                                                           \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {              \
        fuzz::Selected input;                                                                   \
        if (fuzz::Select(data, size, std::size(table), input)) table[input.index].check(input.rest); \
        return 0;                                                                               \
    }
