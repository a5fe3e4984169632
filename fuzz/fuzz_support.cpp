/*
 * Gives the fuzz targets a silenced standard output, one reusable temporary file and seed corpora.
 * TempFile::Get builds the file on first use, and each Write replaces its whole content before a
 * path-taking reader opens it. Seeds::Add writes one file per seed into the directory named by
 * QX_FUZZ_WRITE_SEEDS, and WriteSeedsIfAsked exits once the seeds are written. SourceFiles,
 * ReadWhole and SourcePieces turn the tree's test data and examples into seed bytes.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "strutil.h"

namespace fuzz {

void QuietStdout() {
    // Flushing first sends output already buffered to the old destination before descriptor 1 is
    // swapped.
    std::fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    if (null < 0) return;
    dup2(null, STDOUT_FILENO);
    close(null);
}

namespace {
std::string* removeAtExit = nullptr;
void RemoveTempFile() {
    if (removeAtExit) unlink(removeAtExit->c_str());
}
}  // namespace

TempFile::TempFile() {
    // Memory-backed /dev/shm when there is one: rewriting a file on a disk
    // file system costs more than the reader's whole run.
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path_ = std::string(dir) + "/qx-fuzz-XXXXXX";
    // mkstemp fills in the XXXXXX of path_ in place; the descriptor is closed because Write
    // reopens the file by path.
    int fd = mkstemp(&path_[0]);
    if (fd < 0) {
        std::perror("mkstemp");
        std::abort();
    }
    close(fd);
    removeAtExit = &path_;
    std::atexit(RemoveTempFile);
}

TempFile& TempFile::Get() {
    static TempFile file;
    return file;
}

void TempFile::Write(const std::string& bytes) {
    // Mode "wb" truncates, so a 10-byte input written after a 100-byte one leaves exactly 10
    // bytes.
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) {
        std::perror(path_.c_str());
        std::abort();
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, since buffered bytes can fail to reach the file only there.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::perror(path_.c_str());
        std::abort();
    }
}

}  // namespace fuzz

// --- seed corpora ----------------------------------------------------------------

namespace fuzz {

void Seeds::Add(std::size_t selector, const std::string& bytes) {
    // The selector is hashed with the bytes, so the same bytes under two selectors give two seeds,
    // while equal seeds share a name and overwrite each other.
    std::string seed(1, static_cast<char>(selector));
    seed += bytes;
    uint64_t hash = 1469598103934665603ull;  // FNV-1a names the seed by its bytes
    for (unsigned char c : seed) hash = (hash ^ c) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "/%02zx-%016llx", selector, static_cast<unsigned long long>(hash));
    std::ofstream(dir_ + name, std::ios::binary) << seed;
}

void WriteSeedsIfAsked(void (*write)(Seeds&)) {
    const char* dir = std::getenv("QX_FUZZ_WRITE_SEEDS");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    Seeds seeds(dir);
    write(seeds);
    std::exit(0);
}

std::vector<std::string> SourceFiles(const std::vector<std::string>& suffixes) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const char* top : {"tests/data", "examples"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(QX_SOURCE_DIR) / top)) {
            if (!entry.is_regular_file()) continue;
            const std::string path = entry.path().string();
            for (const std::string& suffix : suffixes) {
                if (EndsWith(path, suffix)) {
                    files.push_back(path);
                    break;
                }
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> SourcePieces() {
    std::set<std::string> pieces;
    for (const std::string& path : SourceFiles({".xml", ".txt", ".html"})) {
        std::string piece;
        // The added line feed ends the last piece, so a file not ending in a delimiter still
        // yields it.
        for (char c : ReadWhole(path) + "\n") {
            if (std::string("<>\"=,\n").find(c) == std::string::npos) {
                piece.push_back(c);
                continue;
            }
            // Empty pieces and pieces over 64 characters are dropped; `<a x="12">` yields "a x"
            // and "12".
            if (!piece.empty() && piece.size() <= 64) pieces.insert(piece);
            piece.clear();
        }
    }
    return std::vector<std::string>(pieces.begin(), pieces.end());
}

std::string DecimalCharacters(const std::string& text) {
    std::size_t end = 0;
    while (end < text.size() && text[end] != '\0' &&
           (strutil::IsSpace(text[end]) || std::strchr("+-.0123456789eE", text[end])))
        ++end;
    return text.substr(0, end);
}

void SeedWithPieces(Seeds& seeds, std::size_t selector) {
    // The pieces are gathered once per process and reused for every selector.
    static const std::vector<std::string> pieces = SourcePieces();
    for (const std::string& piece : pieces) seeds.Add(selector, piece);
}

}  // namespace fuzz
