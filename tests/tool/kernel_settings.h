// The kernel's settings (files under /proc/sys) belong to the machine, not
// to a test. A test that changes one, or depends on one that other tests
// change, holds a KernelSettings while it runs: a lock that every such test
// takes, in every test process on the machine, so that no two of them
// overlap whatever ctest runs in parallel. Every setting changed is put back
// to the value it had before when the object is destroyed (also when the
// test fails) or when Restore is called. The values to put back are written
// down in the lock's file before a setting changes, so that those of a test
// killed half-way are put back by the next test that takes the lock, or by
// scripts/test.sh when the test command ends.
//
//   KernelSettings settings;                    // waits for the other tests
//   if (!settings.Set("fs/protected_regular", 1)) GTEST_SKIP();
//   ...                                         // put back when it goes
#pragma once

#include <map>
#include <string>

namespace tooltest {

class KernelSettings {
public:
    // Where the lock and the values to put back are kept: a folder that only
    // root may write, since root puts back what the file says.
    static constexpr const char* kJournal = "/run/qxmltohtml-tests.settings";

    // Waits for the lock and puts back what a test killed half-way left.
    // Without root there is nothing to lock: nobody else can change a
    // setting either.
    KernelSettings();
    ~KernelSettings();
    KernelSettings(const KernelSettings&) = delete;
    KernelSettings& operator=(const KernelSettings&) = delete;

    // Sets /proc/sys/`name` ("fs/protected_regular") to `value`. False where
    // the system does not take it (without root, an unknown setting).
    bool Set(const std::string& name, long value);
    // Puts back every setting changed so far.
    void Restore();

private:
    int journal_ = -1;                           // the lock's file, open and locked
    std::map<std::string, std::string> earlier_;  // each changed setting's value before
};

}  // namespace tooltest
