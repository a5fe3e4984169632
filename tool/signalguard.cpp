#include "signalguard.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace signalguard {
namespace {

// The signals that end the process by default and come from outside it.
constexpr int kFixedSignals[] = {SIGHUP, SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM, SIGUSR1,
                                 SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

char guardedPath[PATH_MAX];
volatile sig_atomic_t guarded = 0;

void RemoveGuardedAndDie(int signal) {
    if (guarded) ::unlink(guardedPath);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Calls `visit` with every guarded signal.
template <class Visit>
void ForEachSignal(Visit visit) {
    for (int signal : kFixedSignals) visit(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
}

sigset_t GuardedSet() {
    sigset_t set;
    sigemptyset(&set);
    ForEachSignal([&set](int signal) { sigaddset(&set, signal); });
    return set;
}

}  // namespace

void Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    ForEachSignal([](int signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
        struct sigaction action {};
        action.sa_handler = RemoveGuardedAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    });
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void Guard(const std::string& path) {
    guarded = 0;
    if (path.size() >= sizeof guardedPath) return;
    std::memcpy(guardedPath, path.c_str(), path.size() + 1);
    guarded = 1;
}

void Unguard() { guarded = 0; }

Hold::Hold() {
    static const sigset_t set = GuardedSet();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

Hold::~Hold() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace signalguard
