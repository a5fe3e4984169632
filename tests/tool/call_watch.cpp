#include "call_watch.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tooltest {

namespace {

// The calls of the native calling convention are the only ones watched: the
// same number means another call in a foreign one.
#if defined(__x86_64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_I386;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr uint32_t kNativeArch = AUDIT_ARCH_RISCV64;
#else
#define QX_CALL_WATCH_ANY_ARCH
#endif

// Kernels before 5.19 do not know it.
#ifndef SECCOMP_FILTER_FLAG_WAIT_KILLABLE_RECV
#define SECCOMP_FILTER_FLAG_WAIT_KILLABLE_RECV (1UL << 5)
#endif

// Installs a filter that hands `calls` to a listener and allows everything
// else, and returns the listener, or -1. Once the watch has received a call,
// a signal that does not kill waits until the call was carried out, where
// the kernel can; `signalsWait` says whether it can. Runs in forked children
// of a process with threads, so it takes no memory from the heap.
int InstallFilter(const long* calls, unsigned count, bool& signalsWait) {
    struct sock_filter filter[16];
    unsigned n = 0;
#ifndef QX_CALL_WATCH_ANY_ARCH
    filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch));
    filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kNativeArch, 1, 0);
    filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
#endif
    filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr));
    // Each match jumps past the remaining tests and the ALLOW to the USER_NOTIF.
    for (unsigned i = 0; i < count; ++i) {
        filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(calls[i]),
                               static_cast<uint8_t>(count - i), 0);
    }
    filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF);
    const struct sock_fprog program = {static_cast<unsigned short>(n), filter};
    auto install = [&program](unsigned long flags) {
        long listener = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
        // Root may install filters as it is; anyone else must give up
        // gaining rights through exec first.
        if (listener < 0 && errno == EACCES && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
            listener = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
        return static_cast<int>(listener);
    };
    int listener = install(SECCOMP_FILTER_FLAG_NEW_LISTENER | SECCOMP_FILTER_FLAG_WAIT_KILLABLE_RECV);
    signalsWait = listener >= 0;
    if (listener < 0 && errno == EINVAL) listener = install(SECCOMP_FILTER_FLAG_NEW_LISTENER);
    return listener;
}

// Whether a child of this process can install the filter and have the
// calls it holds go on, and whether signals wait for them: an answer that
// lets a call go on for a call that is not there fails with ENOENT where
// the kernel knows such answers (5.5 and later) and with EINVAL where it
// does not.
enum class Support { None, Watch, WatchWithSignalsWaiting };
Support SystemSupport() {
    if (geteuid() != 0) return Support::None;
    const pid_t pid = fork();
    if (pid == 0) {
        const long calls[] = {SYS_getppid};
        bool signalsWait = false;
        const int listener = InstallFilter(calls, 1, signalsWait);
        if (listener < 0) _exit(1);
        struct seccomp_notif_resp answer;
        std::memset(&answer, 0, sizeof answer);
        answer.id = ~uint64_t{0};
        answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        const bool knowsContinue = ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer) != 0 && errno == ENOENT;
        _exit(!knowsContinue ? 1 : signalsWait ? 2 : 0);
    }
    if (pid < 0) return Support::None;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return Support::None;
    }
    if (!WIFEXITED(status)) return Support::None;
    return WEXITSTATUS(status) == 2   ? Support::WatchWithSignalsWaiting
           : WEXITSTATUS(status) == 0 ? Support::Watch
                                      : Support::None;
}

const Support& SystemSupportOnce() {
    static const Support support = SystemSupport();
    return support;
}

// A message of one byte that carries one descriptor (SCM_RIGHTS), on the
// stack: the children that send it take no memory from the heap.
struct DescriptorMessage {
    char byte = 0;
    struct iovec data = {&byte, 1};
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    struct msghdr message = {};
    DescriptorMessage() {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

bool SendDescriptor(int socket, int fd) {
    DescriptorMessage sent;
    struct cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    return sendmsg(socket, &sent.message, MSG_NOSIGNAL) == 1;
}

// The descriptor in the next message on `socket`, or -1.
int ReceiveDescriptor(int socket) {
    DescriptorMessage received;
    if (recvmsg(socket, &received.message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT) <= 0) return -1;
    const struct cmsghdr* header = CMSG_FIRSTHDR(&received.message);
    if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS ||
        header->cmsg_len != CMSG_LEN(sizeof(int))) {
        return -1;
    }
    int fd;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

// The NUL-ended string at `address` in the memory `mem` of a process. A read
// that reaches the end of a mapping comes back short, and the next one fails.
std::string ReadString(int mem, uint64_t address) {
    std::string text;
    char chunk[256];
    while (text.size() < PATH_MAX) {
        const ssize_t n = pread(mem, chunk, sizeof chunk, static_cast<off_t>(address + text.size()));
        if (n <= 0) break;
        const char* end = static_cast<const char*>(std::memchr(chunk, '\0', static_cast<std::size_t>(n)));
        if (end) return text.append(chunk, static_cast<std::size_t>(end - chunk));
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

CallWatch::CallWatch(std::string name, std::function<void(const HeldOpen&)> onOpen)
    : name_(std::move(name)), onOpen_(std::move(onOpen)) {
    if (SystemSupportOnce() == Support::None) return;
    // The kernel may know longer records than these headers; the buffers
    // take the longer of the two.
    struct seccomp_notif_sizes sizes = {};
    if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) return;
    noticeSize_ = std::max<std::size_t>(sizes.seccomp_notif, sizeof(struct seccomp_notif));
    answerSize_ = std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(struct seccomp_notif_resp));
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return;
    watchEnd_ = ends[0];
    childEnd_ = ends[1];
    thread_ = std::thread([this] { Watch(); });
}

CallWatch::~CallWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // Listeners still on their way are closed with the socket.
    if (watchEnd_ >= 0) close(watchEnd_);
    if (childEnd_ >= 0) close(childEnd_);
}

bool CallWatch::signalsWait() const {
    return available() && SystemSupportOnce() == Support::WatchWithSignalsWaiting;
}

std::vector<HeldOpen> CallWatch::held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

std::function<void()> CallWatch::InChild() const {
    const int socket = childEnd_;
    return [socket] {
        // From here on every open of the child waits for the watch, so the
        // listener goes to it before anything else is opened.
        long calls[3] = {SYS_openat, SYS_openat2};
        unsigned count = 2;
#ifdef SYS_open
        calls[count++] = SYS_open;
#endif
        bool signalsWait;
        const int listener = InstallFilter(calls, count, signalsWait);
        if (listener < 0 || !SendDescriptor(socket, listener)) _exit(123);
        close(listener);
        close(socket);
    };
}

void CallWatch::Watch() {
    // One listener for each run under the watch; a run's listener hangs up
    // once the run has ended and been waited for.
    std::vector<int> listeners;
    std::vector<struct pollfd> ready;
    while (!stop_) {
        ready.assign(1, {watchEnd_, POLLIN, 0});
        for (int listener : listeners) ready.push_back({listener, POLLIN, 0});
        if (poll(ready.data(), ready.size(), 20) <= 0) continue;
        for (std::size_t i = 1; i < ready.size(); ++i) {
            if (ready[i].revents & POLLIN) {
                Answer(ready[i].fd);
            } else if (ready[i].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                close(ready[i].fd);
                listeners.erase(std::find(listeners.begin(), listeners.end(), ready[i].fd));
            }
        }
        if (ready[0].revents & POLLIN) {
            const int listener = ReceiveDescriptor(watchEnd_);
            if (listener >= 0) listeners.push_back(listener);
        }
    }
    // A run still held in an open sees it fail with ENOSYS.
    for (int listener : listeners) close(listener);
}

void CallWatch::Answer(int listener) {
    std::vector<uint64_t> notice((noticeSize_ + 7) / 8, 0);
    auto* call = reinterpret_cast<struct seccomp_notif*>(notice.data());
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, call) != 0) {
        // ENOENT: the caller died before the call could be handed over.
        if (errno != ENOENT && errno != EINTR) std::perror("CallWatch: SECCOMP_IOCTL_NOTIF_RECV");
        return;
    }
    const __u64* args = call->data.args;
    uint64_t pathAt = 0;
    HeldOpen seen{static_cast<pid_t>(call->pid), std::string(), 0};
    const std::string memory = "/proc/" + std::to_string(call->pid) + "/mem";
    const int mem = open(memory.c_str(), O_RDONLY | O_CLOEXEC);
    if (call->data.nr == SYS_openat) {
        pathAt = args[1];
        seen.flags = static_cast<int>(args[2]);
    } else if (call->data.nr == SYS_openat2) {
        // The flags are the first field of the struct open_how it points at.
        pathAt = args[1];
        uint64_t flags = 0;
        if (mem >= 0 && args[3] >= sizeof flags &&
            pread(mem, &flags, sizeof flags, static_cast<off_t>(args[2])) == sizeof flags) {
            seen.flags = static_cast<int>(flags);
        }
#ifdef SYS_open
    } else if (call->data.nr == SYS_open) {
        pathAt = args[0];
        seen.flags = static_cast<int>(args[1]);
#endif
    }
    if (mem >= 0) {
        seen.path = ReadString(mem, pathAt);
        close(mem);
    }
    // The memory read is the caller's only while its call still waits: a
    // caller that died meanwhile may have left its number to another process.
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &call->id) != 0) return;
    const std::string suffix = "/" + name_;
    const bool named = seen.path == name_ || (seen.path.size() >= suffix.size() &&
                                              seen.path.compare(seen.path.size() - suffix.size(), suffix.size(),
                                                                suffix) == 0);
    if (named && onOpen_) onOpen_(seen);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.push_back(seen);
    }
    std::vector<uint64_t> reply((answerSize_ + 7) / 8, 0);
    auto* answer = reinterpret_cast<struct seccomp_notif_resp*>(reply.data());
    answer->id = call->id;
    answer->error = 0;
    answer->val = 0;
    answer->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, answer) != 0 && errno != ENOENT) {
        std::perror("CallWatch: SECCOMP_IOCTL_NOTIF_SEND");
    }
}

}  // namespace tooltest
