// The readers that take a path: QuestionList::Load in each of the five file
// formats (first byte 0 to 4, the FileFormat table in order) and
// ReadManifest (first byte 5). The rest of the input is written to this
// process's temporary file, whose path the reader gets.
//
// Load must return the number of questions the list then holds and report
// no negative error line; the pages of a loaded list are rendered as well,
// since they carry the file's texts.
#include <iterator>
#include <ostream>
#include <streambuf>
#include <string>

#include "fuzz_support.h"
#include "questionlist.h"
#include "readers.h"

namespace {

// An output stream that keeps nothing.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void LoadList(int format, const std::string& path) {
    QuestionList list;
    int errorLine = -1;
    const unsigned count = list.Load(path, format, &errorLine);
    QX_FUZZ_CHECK(count == list.questions.size());
    QX_FUZZ_CHECK(errorLine >= 0);
    NullBuffer discard;
    std::ostream out(&discard);
    list.WriteHtml(out, QUESTION);
    list.WriteHtml(out, SOLUTION);
}

void Manifest(const std::string& path) {
    std::string file, type, baseurl, identifier, href;
    ReadManifest(path, &file, &type, &baseurl, &identifier, &href);
}

constexpr std::size_t kFormats = std::size(en::FileFormat);

// Seeds: every file of the source tree's test data and examples under each
// format, the XML files for the manifest reader too.
void Seed(fuzz::Seeds& seeds) {
    for (const std::string& path : fuzz::SourceFiles({""})) {
        if (fuzz::EndsWith(path, ".bin")) continue;
        const std::string bytes = fuzz::ReadWhole(path);
        for (std::size_t format = 0; format < kFormats; ++format) seeds.Add(format, bytes);
        if (fuzz::EndsWith(path, ".xml")) seeds.Add(kFormats, bytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::WriteSeedsIfAsked(Seed);
    fuzz::QuietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Selected input;
    if (!fuzz::Select(data, size, kFormats + 1, input)) return 0;
    fuzz::TempFile& file = fuzz::TempFile::Get();
    file.Write(input.rest);
    if (input.index < kFormats)
        LoadList(en::FileFormat[input.index].value, file.path());
    else
        Manifest(file.path());
    return 0;
}
