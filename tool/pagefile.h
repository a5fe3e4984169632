// An HTML page that replaces its file whole or not at all.
//
// The page is written to a temporary file and put in place only when it is
// complete and closed without error, so an interrupted run, a full disk or a
// second run writing the same name never leaves a truncated or mixed page,
// and a failed write leaves the earlier page as it was:
// - a new name or an existing regular file: the temporary file lies in the
//   same folder and is renamed over the name;
// - a symbolic link: the file it names (following every link) takes the
//   page, the link keeps pointing where it did;
// - anything else that exists (a device such as /dev/stdout, a named pipe):
//   the bytes wait in an unnamed temporary file and are written through to
//   the name only when the page is committed, as any tool writing there
//   would.
// Until it is committed, the temporary file is removed when the object is
// destroyed, when the page is discarded, and when the program is stopped by
// SIGINT, SIGTERM, SIGHUP or SIGPIPE.
//
//   PageFile page("quiz.html");
//   if (!page.Open()) report(page.error());
//   page.Write("<html><body>\n");
//   ...
//   if (!page.Commit()) report(page.error());
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class PageFile {
public:
    // Which step failed.
    enum class Step { None, Open, Write };
    struct Error {
        Step step = Step::None;
        int code = 0;  // errno
    };

    explicit PageFile(std::string name);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Makes the temporary file. False, with error() set, when it cannot be
    // made; writes then do nothing.
    bool Open();
    // Appends bytes to the page.
    void Write(std::string_view bytes);
    // The number of bytes written so far.
    uint64_t Size() const { return flushed_ + buffer_.size(); }
    // Drops what was written after the first `size` bytes.
    void Truncate(uint64_t size);
    // Puts the page in place under its name. False, with error() set, when
    // anything failed; the earlier file of that name is then as it was
    // (written-through names excepted, which may hold part of the page).
    bool Commit();
    // Drops the page; the name is not touched.
    void Discard();

    const std::string& name() const { return name_; }
    // Whether something existed under the name when it was opened.
    bool existed() const { return existed_; }
    // Whether the name takes the bytes through (a device, a pipe) rather than
    // by a rename; known once opened.
    bool writesThrough() const { return writeThrough_; }
    const Error& error() const { return error_; }

private:
    void Fail(Step step, int code);
    bool Flush();

    std::string name_;
    std::string target_;     // the file that takes the page (links followed)
    std::string temporary_;  // the temporary file's path; empty when unnamed
    bool existed_ = false;
    bool writeThrough_ = false;
    int fd_ = -1;
    uint64_t flushed_ = 0;   // bytes already in the temporary file
    std::string buffer_;     // bytes not yet written to it
    Error error_;
};
