/*
 * Serializes every test that touches /proc/sys on the machine through an exclusive flock on one
 * root-owned journal file, and records there each setting's value before the first change to it.
 * The constructor takes the lock, reads the journal's "name value" lines into earlier_ and puts
 * those values back at once, so a test killed half-way is undone by the next one. Set adds to the
 * journal before writing /proc/sys, and Restore (also run by the destructor) writes every recorded
 * value back, then empties the journal while the lock is still held.
 */
#include "kernel_settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tooltest {

namespace {

// Reads only the first whitespace-separated token; a missing or unreadable setting gives "", which
// Set treats as a setting the system does not have.
std::string Read(const std::string& name) {
    std::string value;
    std::ifstream("/proc/sys/" + name) >> value;
    return value;
}

// A failed write is not reported here; Set and Restore read the value back to see whether the
// kernel took it.
void Write(const std::string& name, const std::string& value) { std::ofstream("/proc/sys/" + name) << value; }

}  // namespace

KernelSettings::KernelSettings() {
    if (geteuid() != 0) return;
    // O_NOFOLLOW refuses a symbolic link planted at the name, and a newly made file gets mode
    // 0600.
    const int fd = open(kJournal, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat info {};
    // Root writes back whatever this file says, so it is used only if it is a regular file owned
    // by root with no group or other permission bits.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0 || (info.st_mode & 077) != 0) {
        ADD_FAILURE() << "cannot hold " << kJournal << " as root's own file: " << std::strerror(errno);
        if (fd >= 0) close(fd);
        return;
    }
    // Blocks until no other test process holds the lock; a signal interrupts flock with EINTR, and
    // only that case is retried.
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "cannot lock " << kJournal << ": " << std::strerror(errno);
            close(fd);
            return;
        }
    }
    journal_ = fd;
    // "name value" lines, the first for each name the earliest.
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    // A short read clears the text, so nothing from a partly read journal is put back.
    if (!text.empty() && pread(fd, &text[0], text.size(), 0) != static_cast<ssize_t>(text.size())) text.clear();
    std::istringstream lines(text);
    // emplace ignores a name that is already present, so the first line for a name wins, and that
    // line holds the value before any change.
    for (std::string name, value; lines >> name >> value;) earlier_.emplace(name, value);
    Restore();
}

KernelSettings::~KernelSettings() {
    Restore();
    if (journal_ >= 0) close(journal_);
}

bool KernelSettings::Set(const std::string& name, long value) {
    if (journal_ < 0) return false;
    const std::string before = Read(name);
    if (before.empty()) return false;
    // Only the first change of a name is journaled: after Set(x, 1) and then Set(x, 2), earlier_
    // still holds x's value from before the first call.
    if (earlier_.emplace(name, before).second) {
        const std::string line = name + " " + before + "\n";
        if (write(journal_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            // If the journal line could not be written, the setting is left unchanged and
            // forgotten, so Restore never writes a value the journal does not hold.
            earlier_.erase(name);
            return false;
        }
    }
    Write(name, std::to_string(value));
    // Reading the value back tells whether the kernel accepted it; for example, a value outside a
    // setting's range gives false, while the old value stays recorded for Restore.
    return Read(name) == std::to_string(value);
}

void KernelSettings::Restore() {
    for (const auto& [name, value] : earlier_) {
        Write(name, value);
        EXPECT_EQ(Read(name), value) << "/proc/sys/" << name << " could not be put back";
    }
    // Clearing the map makes a later Set journal its value again, as the first change since this
    // Restore.
    earlier_.clear();
    if (journal_ >= 0) {
        // The journal is emptied only after every value was written back, so the next holder of
        // the lock replays nothing.
        EXPECT_EQ(ftruncate(journal_, 0), 0) << std::strerror(errno);
    }
}

}  // namespace tooltest
