// Test helper: a file of the test's own under the test temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace testfiles {

// A file under ::testing::TempDir() (TEST_TMPDIR, else TMPDIR, else /tmp)
// with a name that mkstemp made for it alone, holding the given text; removed
// with the object, so also when an assertion ends the test early. Runs side
// by side and runs by other users never meet on its name. Throws
// std::runtime_error when the file cannot be made or written, which fails the
// test that asked for it.
class TempFile {
public:
    explicit TempFile(const std::string& text = std::string()) {
        const std::string folder = ::testing::TempDir();
        std::string pattern = folder + "qx-XXXXXX";
        const int fd = mkstemp(&pattern[0]);
        if (fd < 0)
            throw std::runtime_error("cannot make a file in " + folder + ": " + std::strerror(errno));
        path_ = pattern;
        const int writeError = WriteAll(fd, text);
        const int closeError = close(fd) == 0 ? 0 : errno;
        if (writeError != 0 || closeError != 0) {
            // The destructor does not run for an object whose constructor
            // throws: the half-made file goes here.
            std::remove(path_.c_str());
            throw std::runtime_error("cannot write " + path_ + ": " +
                                     std::strerror(writeError != 0 ? writeError : closeError));
        }
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }

private:
    // Writes all of text, going on after short writes; the errno of the
    // write that failed, else 0.
    static int WriteAll(int fd, const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += static_cast<std::size_t>(n);
        }
        return 0;
    }

    std::string path_;
};

}  // namespace testfiles
