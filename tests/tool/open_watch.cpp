/*
 * Puts a fanotify permission mark on one folder, so that each open of a file in it (and, when
 * asked, each read) waits until this watch answers. A background thread polls the group, gets each
 * file's name and status through the event's descriptor, and runs the callback while the opener is
 * still held. It then records the event under the mutex and sends an allow or deny answer. The
 * destructor stops the thread before it closes the group.
 */
#include "open_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

namespace tooltest {

OpenWatch::OpenWatch(const std::filesystem::path& folder, std::function<void(Opened&)> onOpen, bool reads)
    : onOpen_(std::move(onOpen)) {
    // Permission events need a content class group; the event descriptors are opened read-only.
    fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (fd_ < 0) return;
    // FAN_EVENT_ON_CHILD makes the mark cover the files in the folder, not only the folder itself.
    const uint64_t events = FAN_OPEN_PERM | (reads ? FAN_ACCESS_PERM : 0) | FAN_EVENT_ON_CHILD;
    if (fanotify_mark(fd_, FAN_MARK_ADD, events, AT_FDCWD, folder.c_str()) != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    // The thread starts only once the mark succeeded, so available() being true means events will
    // be answered.
    thread_ = std::thread([this] { Watch(); });
}

OpenWatch::~OpenWatch() {
    // The thread sees stop_ within one poll timeout (20 ms) and then leaves its loop.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // Closing the group lets any opening still waiting go on.
    if (fd_ >= 0) close(fd_);
}

std::vector<Opened> OpenWatch::seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

void OpenWatch::Watch() {
    alignas(struct fanotify_event_metadata) char buffer[4096];
    while (!stop_) {
        struct pollfd ready = {fd_, POLLIN, 0};
        // The short timeout keeps the loop checking stop_ when no event comes.
        if (poll(&ready, 1, 20) <= 0) continue;
        const ssize_t length = read(fd_, buffer, sizeof buffer);
        if (length <= 0) continue;
        auto* event = reinterpret_cast<struct fanotify_event_metadata*>(buffer);
        for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            // An event with no descriptor carries no file to report and is skipped.
            if (event->fd < 0) continue;
            Opened opened{};
            opened.pid = event->pid;
            opened.read = (event->mask & FAN_ACCESS_PERM) != 0;
            char path[PATH_MAX];
            const std::string self = "/proc/self/fd/" + std::to_string(event->fd);
            // readlink does not add a terminating zero; one byte is kept free and the length n is
            // used instead.
            const ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
            // Only the last component is kept; for example, /tmp/x/.a.html.1 gives ".a.html.1",
            // which the tests match by prefix.
            if (n > 0) opened.name = std::filesystem::path(std::string(path, static_cast<std::size_t>(n))).filename();
            fstat(event->fd, &opened.info);
            // The opener is still blocked at this point, so whatever the callback does (wait,
            // signal, change files) happens before its open or read goes on.
            if (onOpen_) onOpen_(opened);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back(opened);
            }
            // Every event with a descriptor needs an answer, or the opener stays blocked; deny
            // makes the opener's call fail.
            struct fanotify_response response = {event->fd, static_cast<__u32>(opened.deny ? FAN_DENY : FAN_ALLOW)};
            (void)!write(fd_, &response, sizeof response);
            // The event's descriptor belongs to this process and is closed after the answer.
            close(event->fd);
        }
    }
}

}  // namespace tooltest
