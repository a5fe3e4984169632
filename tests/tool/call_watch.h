// Holds the program at each open system call before the kernel carries it
// out (a seccomp filter that hands the call to this watch): for an open of
// the named file the watch runs its callback first, then lets the call go on
// exactly as the program made it. What the callback changes (a file removed,
// made or swapped) is what the open then meets, so a race between the
// program's look at a name and its open of that name is played out the same
// way on every run, with no sleeps. The watch must outlive the runs under
// it: once it is gone, their opens fail with ENOSYS. Needs root; available()
// says whether the system allowed the watch. A signal sent to a run that the
// watch holds (one that the run handles, not SIGKILL) waits until the open
// was carried out, where the kernel can: signalsWait().
//
//     CallWatch watch("a.html", [&](const HeldOpen& open) {
//         fs::remove(dir.path() / "a.html");  // gone between look and open
//     });
//     if (!watch.available()) GTEST_SKIP();
//     RunSetup setup;
//     setup.inChild = watch.InChild();
//     const ToolRun run = RunToolWith(dir.path(), {"-q", "-i", "a.xml"}, setup);
//     // watch.held(): every open the run made, the named file's and others'.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tooltest {

struct HeldOpen {
    pid_t pid;         // the thread that made the call
    std::string path;  // the path as the program passed it
    int flags;         // the open flags (O_CREAT, O_WRONLY, ...)
};

class CallWatch {
public:
    // Runs `onOpen` for every open of a path that is `name` or ends in
    // "/" + `name`, before the open goes on; every other open goes on at once.
    CallWatch(std::string name, std::function<void(const HeldOpen&)> onOpen);
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    bool available() const { return thread_.joinable(); }
    bool signalsWait() const;
    // What RunSetup::inChild needs to put the run under the watch: installs
    // the filter in the child and hands it to the watch. A child that cannot
    // ends with status 123. Each run gets a filter of its own, so one watch
    // serves several runs one after the other.
    std::function<void()> InChild() const;
    // The opens seen so far, in the order they were made.
    std::vector<HeldOpen> held() const;

private:
    void Watch();
    void Answer(int listener);

    std::string name_;
    std::function<void(const HeldOpen&)> onOpen_;
    int watchEnd_ = -1;  // receives the filters' listeners
    int childEnd_ = -1;  // the children send them over this
    std::size_t noticeSize_ = 0;
    std::size_t answerSize_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<HeldOpen> held_;
    std::thread thread_;
};

}  // namespace tooltest
