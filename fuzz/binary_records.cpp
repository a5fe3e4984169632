// Every binary record reader in both flavours: the stream flavour over the
// bytes in memory, the FILE* flavour over the same bytes through fmemopen.
// The first byte picks the record (kReaders below); the answer key is read
// by the current reader, which reaches every older form, and by each older
// form's own reader.
//
// A record that reads successfully must write the same bytes through both
// flavours; those bytes must read back in both flavours, and the record read
// back writes them again and (unless a field holds a NaN) equals the first.
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <type_traits>

#include "answer.h"
#include "fuzz_support.h"
#include "questionlist.h"
#include "record_samples.h"
#include "stringlistdocument.h"

namespace {

template <class R>
bool ReadStreamFlavour(const std::string& bytes, R& rec) {
    std::istringstream in(bytes);
    rec.ReadStream(in);
    return !in.fail();
}

template <class R>
bool ReadFileFlavour(const std::string& bytes, R& rec) {
    static char none;  // fmemopen wants a buffer even for zero bytes
    char* buffer = bytes.empty() ? &none : const_cast<char*>(bytes.data());
    FILE* file = fmemopen(buffer, bytes.size(), "r");
    QX_FUZZ_CHECK(file != nullptr);
    bool ok = rec.ReadFile(file);
    std::fclose(file);
    return ok;
}

template <class R>
std::string WriteStreamFlavour(const R& rec) {
    std::ostringstream out;
    rec.WriteStream(out);
    QX_FUZZ_CHECK(out.good());
    return out.str();
}

template <class R>
std::string WriteFileFlavour(const R& rec) {
    char* buffer = nullptr;
    std::size_t length = 0;
    FILE* file = open_memstream(&buffer, &length);
    QX_FUZZ_CHECK(file != nullptr);
    bool ok = rec.WriteFile(file);
    std::fclose(file);
    std::string bytes(buffer, length);
    std::free(buffer);
    QX_FUZZ_CHECK(ok);
    return bytes;
}

template <class R>
void CheckWritesAndReadsBack(const R& rec) {
    const std::string bytes = WriteStreamFlavour(rec);
    QX_FUZZ_CHECK(WriteFileFlavour(rec) == bytes);

    R viaStream, viaFile;
    QX_FUZZ_CHECK(ReadStreamFlavour(bytes, viaStream));
    QX_FUZZ_CHECK(ReadFileFlavour(bytes, viaFile));
    QX_FUZZ_CHECK(WriteStreamFlavour(viaStream) == bytes);
    QX_FUZZ_CHECK(WriteStreamFlavour(viaFile) == bytes);

    // Read over a copy, so that fields which are not stored keep their value.
    // A NaN field makes a record unequal even to itself; the bytes compared
    // above cover that case.
    R again(rec);
    QX_FUZZ_CHECK(ReadStreamFlavour(bytes, again));
    if (rec == rec) QX_FUZZ_CHECK(again == rec);
}

template <class R>
void Check(const std::string& bytes) {
    R viaStream, viaFile;
    const bool streamOk = ReadStreamFlavour(bytes, viaStream);
    const bool fileOk = ReadFileFlavour(bytes, viaFile);
    QX_FUZZ_CHECK(streamOk == fileOk);
    if (!streamOk) return;
    CheckWritesAndReadsBack(viaStream);
    QX_FUZZ_CHECK(WriteStreamFlavour(viaFile) == WriteStreamFlavour(viaStream));
}

// Seeds: every sample of the record in its binary form; the answer-key
// readers also get the stored key files as they are, older forms included.
template <class R>
void Seed(fuzz::Seeds& seeds, std::size_t selector) {
    for (const R& rec : fuzz::Samples<R>()) seeds.Add(selector, WriteStreamFlavour(rec));
    if constexpr (std::is_base_of_v<_OptQuestion, R> && std::is_base_of_v<_Histogram, R>) {
        for (const std::string& path : fuzz::SourceFiles({".bin"}))
            seeds.Add(selector, fuzz::ReadWhole(path));
    }
}

template <class R>
constexpr fuzz::Entry For() {
    return {Check<R>, Seed<R>};
}

// The first byte, modulo the table's size, picks the record.
const fuzz::Entry kReaders[] = {
    For<_OptQuestionV0>(), For<_OptQuestionV1>(),   For<_OptQuestionV2>(),   For<_OptQuestionV3>(),
    For<_OptQuestion>(),   For<_AllowedResponse>(), For<_HistogramDataV0>(), For<_HistogramData>(),
    For<_Histogram>(),     For<_TransmissionV0>(),  For<_TransmissionV1>(),  For<_Transmission>(),
    For<_Answer>(),        For<_AnswerV0>(),        For<_AnswerV1>(),        For<_AnswerV2>(),
    For<_AnswerV3>(),      For<_AnswerV4>(),        For<_AnswerV5>(),        For<_AnswerV6>(),
    For<_AnswerV7>(),      For<Question>(),         For<AnswerChoice>(),     For<QuestionList>(),
    For<StringListDocument>(),
};

}  // namespace

QX_FUZZ_SELECTOR_TARGET(kReaders)
