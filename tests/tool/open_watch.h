// Watches the files opened in one folder, each at the moment of its opening
// (and, when asked, each read of them): the opener waits (a fanotify
// permission event) until the watch has taken the file's status and run its
// callback, so what a second user could have opened in that moment is seen
// without any race, a callback that waits holds the program right there,
// and one that denies makes the call fail as an I/O error would. Needs
// root; available() says whether the system allowed the watch.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tooltest {

struct Opened {
    std::string name;  // the file's name in the folder
    pid_t pid;         // the process that opened it
    struct stat info;  // its status when it was opened (for a new file: as made)
    bool read;         // a read of the file rather than its opening
    bool deny;         // set by the callback: the opening or read fails (EPERM)
};

class OpenWatch {
public:
    // Runs `onOpen` for every opening (and with `reads`, every read) before
    // letting it go on.
    explicit OpenWatch(const std::filesystem::path& folder, std::function<void(Opened&)> onOpen = {},
                       bool reads = false);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool available() const { return fd_ >= 0; }
    // The openings seen so far.
    std::vector<Opened> seen() const;

private:
    void Watch();

    int fd_ = -1;
    std::function<void(Opened&)> onOpen_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Opened> seen_;
    std::thread thread_;
};

}  // namespace tooltest
