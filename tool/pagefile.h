// An HTML page that replaces its file whole or not at all, and keeps
// everything else the earlier file had; it goes wherever the shell's ">"
// could write it, and nowhere it could not.
//
// The page is written to a temporary file and goes to its name only when it
// is complete, so an interrupted run, a full disk or a malformed list never
// leaves a truncated or mixed page, and a failed write leaves the earlier
// page as it was. How the complete page reaches its name depends on what the
// name leads to:
// - a new name, or a regular file that a rename can replace without losing
//   anything, in a folder that is not append-only: the temporary file lies
//   beside the file (made relative to its folder, so any path the shell can
//   write works) and is renamed over it. Before its first byte it is given
//   the earlier file's owner, group, extended attributes (the ACL), mode
//   and inode flags, starting from 0600, so nobody can open it who could
//   not open the earlier page.
// - a regular file that a rename would change (more than one hard link, an
//   owner, group, ACL or inode flag the new file cannot take, a folder that
//   takes no new files or is append-only, a file mounted over its name, a
//   file of /proc or a name that leads through /proc): the page waits in
//   $TMPDIR and is copied into the existing file at the end, under a lock
//   that only other runs wait for and after reserving its space, so that
//   the file holds one whole page or, when there is no room, the earlier
//   one. A copy that fails gives the reserved space back. Anybody who may
//   write the page can take that lock, so a run waits for it no longer
//   than the system lets a lease holder keep a file; the page then fails
//   and stays as it was.
// - a file the program holds open for writing as standard output or
//   standard error, whatever name leads to it (/dev/stdout, a link to it,
//   the log itself), and a name that spells a descriptor (/dev/fd/N,
//   /proc/self/fd/N): the page waits in $TMPDIR and is written through that
//   descriptor; nothing is opened, created or renamed.
// - anything else that exists (a device, a named pipe, a folder), a
//   symbolic link whose target does not exist yet, and a new name in an
//   append-only folder, which lets no temporary file be removed again: the
//   page waits in $TMPDIR and is written to the name when it is complete,
//   which opens it as the shell's ">" would. The file that opening makes
//   holds the whole page before a signal can end the program, as a page
//   copied in place does; when the page cannot be written into it, it is
//   removed again, or left empty where its folder keeps it.
// An existing page is opened for writing when the page opens, the way the
// shell's ">" opens it (filelookup.h), so the kernel refuses what it refuses
// to the shell and a lease is waited for as the shell waits; from then on,
// the file that was opened decides which route the page takes and what its
// new file is given, not the look at the name before. Symbolic links are
// followed by the system alone, so a link it refuses to follow (a loop,
// protected_symlinks) is refused here too. Until it is committed, a
// temporary file beside the page is removed when the object is destroyed,
// when the page is discarded, and when a signal ends the program
// (signalguard.h); one in $TMPDIR has no name at all. A file that the open
// made because the page was removed meanwhile is gone again before a
// signal can end the program.
//
//   PageFile page("quiz.html");
//   if (!page.Open()) report(page.error());
//   page.Write("<html><body>\n");
//   ...
//   if (!page.Commit()) report(page.error());
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "filelookup.h"

class PageFile {
public:
    // Which step failed: opening the page's name, making the temporary file,
    // writing, or waiting for a page that another program held (the lock of
    // runs that write it in place) for as long as the program waits.
    enum class Step { None, Open, Temporary, Write, Held };
    struct Error {
        Step step = Step::None;
        int code = 0;        // errno
        std::string folder;  // Temporary: where the file was to be made
        long heldFor = 0;    // Held: the seconds waited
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
    // Called once when Commit has waited a second for another run.
    void OnWaiting(std::function<void()> notice) { waiting_ = std::move(notice); }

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

    void Fail(Step step, int code, std::string folder = std::string());
    bool Flush();
    bool OpenNew();
    bool OpenExisting(const filelookup::Status& link);
    bool MakeAtCommit();
    bool WriteToName();
    void CloseEarlier();
    bool PrepareRename(const filelookup::Status& earlier, const std::string& path);
    bool WriteThrough(int descriptor);
    bool OpenFolderOf(const std::string& file);
    bool MakeTemporaryBeside(mode_t mode);
    bool MakeUnnamedTemporary();
    void DropTemporary();
    bool CopyTo(int out);
    bool ReserveRoom(int out, bool& reserved);
    bool LockAgainstOtherRuns();
    bool CopyInPlace();
    bool CopyToName();

    std::string name_;
    Route route_ = Route::Rename;
    int earlier_ = -1;       // the earlier page, open for writing while it may be written in place
    int descriptor_ = -1;    // Descriptor: the descriptor, not ours to close
    bool created_ = false;   // Name: the name leads to no file yet, the commit makes it
    // Rename: the folder of the file that takes the page (links followed),
    // open unless it is the working folder, its path as named, the file's
    // name in it and the temporary file's.
    int folder_ = AT_FDCWD;
    std::string folderPath_;
    std::string base_;
    std::string temporary_;
    bool existed_ = false;
    bool earlierKnown_ = false;
    struct stat earlierPage_ {};
    int fd_ = -1;            // the temporary file
    uint64_t flushed_ = 0;   // bytes already in the temporary file
    std::string buffer_;     // bytes not yet written to it
    std::function<void()> waiting_;
    Error error_;
};
