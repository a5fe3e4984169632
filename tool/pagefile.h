// An HTML page that replaces its file whole or not at all, and keeps
// everything else the earlier file had.
//
// The page is written to a temporary file and goes to its name only when it
// is complete, so an interrupted run, a full disk or a malformed list never
// leaves a truncated or mixed page, and a failed write leaves the earlier
// page as it was. How the complete page reaches its name depends on what the
// name is:
// - a new name, or a regular file that a rename can replace without losing
//   anything: the temporary file lies beside the file and is renamed over
//   it. Before its first byte it is given the earlier file's owner, group,
//   extended attributes (the ACL) and mode, starting from 0600, so nobody can
//   open it who could not open the earlier page.
// - a regular file that a rename would change (more than one hard link, an
//   owner or group the process cannot give, an ACL that cannot be set, a
//   folder that takes no new files, a file of /proc or a name that leads
//   through /proc): the page waits in $TMPDIR and is copied into the existing
//   file at the end.
// - a name for a descriptor the program holds (/dev/stdout, /dev/stderr,
//   /dev/fd/N, /proc/self/fd/N): the page waits in $TMPDIR and is written
//   through that descriptor; nothing is opened, created or renamed.
// - anything else that exists (a device, a named pipe, a folder) and a
//   symbolic link whose target does not exist yet: the page waits in
//   $TMPDIR and is written to the name when it is complete, which opens it
//   as the shell's ">" would.
// A page the process may not write is refused when it is opened, as the
// shell refuses it. Symbolic links are followed by the system alone, so a
// link it refuses to follow (a loop, protected_symlinks) is refused here too.
// Until it is committed, a temporary file beside the page is removed when the
// object is destroyed, when the page is discarded, and when a signal ends the
// program (signalguard.h); one in $TMPDIR has no name at all.
//
//   PageFile page("quiz.html");
//   if (!page.Open()) report(page.error());
//   page.Write("<html><body>\n");
//   ...
//   if (!page.Commit()) report(page.error());
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

class PageFile {
public:
    // Which step failed: opening the page's name, making the temporary file
    // in TemporaryFolder(), or writing.
    enum class Step { None, Open, Temporary, Write };
    struct Error {
        Step step = Step::None;
        int code = 0;  // errno
    };

    explicit PageFile(std::string name);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Finds out how the page reaches its name and makes the temporary file.
    // False, with error() set, when the page cannot be written there; writes
    // then do nothing.
    bool Open();
    // Appends bytes to the page.
    void Write(std::string_view bytes);
    // The number of bytes written so far.
    uint64_t Size() const { return flushed_ + buffer_.size(); }
    // Drops what was written after the first `size` bytes.
    void Truncate(uint64_t size);
    // Puts the page in place under its name. False, with error() set, when
    // anything failed; the earlier file of that name is then as it was,
    // unless the failure came while copying into it (a page written in place
    // or written through).
    bool Commit();
    // Drops the page; the name is not touched.
    void Discard();

    const std::string& name() const { return name_; }
    // Whether something existed under the name when it was opened.
    bool existed() const { return existed_; }
    // The status of the regular file the name led to when it was opened, or
    // nullptr when it led to none (or to something else).
    const struct stat* earlierPage() const { return earlierKnown_ ? &earlierPage_ : nullptr; }
    // Whether the page goes out by writing to the name or to a descriptor
    // (a device, a pipe, /dev/stdout) rather than into a file of its own;
    // known once opened.
    bool writesThrough() const { return route_ == Route::Descriptor || route_ == Route::Name; }
    const Error& error() const { return error_; }

    // Where pages wait that are not made beside their file: $TMPDIR, or /tmp.
    static std::string TemporaryFolder();

private:
    // How the complete page reaches its name.
    enum class Route {
        Rename,      // the temporary file beside it is renamed over it
        InPlace,     // copied into the earlier page, open as earlier_
        Descriptor,  // written through descriptor_
        Name,        // written to the name, opened at commit
    };

    void Fail(Step step, int code);
    bool Flush();
    bool OpenExisting(const struct stat& link);
    bool MakeTemporaryBeside(const std::string& file, mode_t mode);
    bool MakeUnnamedTemporary();
    void DropTemporary();
    bool CopyTo(int out);

    std::string name_;
    Route route_ = Route::Rename;
    int earlier_ = -1;       // the earlier page, open for writing while it may be written in place
    int descriptor_ = -1;    // Descriptor: the descriptor, not ours to close
    bool created_ = false;   // Name: the name was a dangling link, its target is made
    std::string path_;       // Rename: the file that takes the page (links followed)
    std::string temporary_;  // Rename: the temporary file's path
    bool existed_ = false;
    bool earlierKnown_ = false;
    struct stat earlierPage_ {};
    int fd_ = -1;            // the temporary file
    uint64_t flushed_ = 0;   // bytes already in the temporary file
    std::string buffer_;     // bytes not yet written to it
    Error error_;
};
