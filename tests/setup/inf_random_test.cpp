// Random INF texts from a fixed seed through the real readers in this process: well-formed ones
// against what they were built to hold, mutated ones and random bytes against the properties
// every read must keep.
#include "inf_corpus.h"

#include "file_bytes.h"
#include "filter_update.h"
#include "inf_reader.h"
#include "scoped_package.h"
#include "setup_log_reader.h"
#include "temp_dir.h"
#include "update_driver_calls.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Ids = std::vector<std::wstring>;

// The engine's sequence is fixed by the C++ standard and the draws use plain remainders, not
// library distributions, so the same seed builds the same files with any standard library.
constexpr unsigned kSeed = 9;
constexpr int kRandomInfs = 2000;
constexpr size_t kLogLineBytes = 2048;  // a setup log line, line end included

const char kNotOpened[] = "INVALID_HANDLE_VALUE is NULL for GetHardwareIDfromINF";
const char* const kFirstIdFailures[] = {
    kNotOpened,
    " GetHardwareIDfromINF Find the Manufacturer Failed",
    " GetHardwareIDfromINF Find the Manufacturer First Failed",
    " GetHardwareIDfromINF Get The Buffer  Failed",
    " GetHardwareIDfromINF Find the Manufacturer Second Failed",
};
// These end the filter walk before the models section, so a log holds at most one of them.
// kNoSecondField is kept apart because it can occur once for every model line.
const char* const kFilterFailures[] = {
    "filter SetupOpenInfFile Open failed",
    "filter Get the Manufacturer  Open failed,can't find the Manufacturer",
    "filter Get the First SetupGetStringField  Open failed,can't find the SetupGetStringField",
    "filter Get the SetupFindFirstLine  Open failed,can't find the SetupFindFirstLine",
};
const char kNoSecondField[] =
    "filter Get the Second SetupGetStringField  Open failed,can't find the SetupGetStringField";
const char kFilterId[] = "Filter Need Update the HardWareId is ";

constexpr wchar_t kGuard = 0xA5A5;
constexpr size_t kGuardChars = 16;

// The three arrays have the same element type and lie next to each other, so a write up to 16
// characters past either end of id lands in a guard and shows up in GuardsIntact().
struct GuardedId {
    wchar_t before[kGuardChars];
    wchar_t id[MAX_PATH];
    wchar_t after[kGuardChars];

    GuardedId()
    {
        std::fill(std::begin(before), std::end(before), kGuard);
        std::fill(std::begin(after), std::end(after), kGuard);
        // Starting from zeros makes id an empty string when a failing read writes nothing, which
        // is what the checks expect of a failure.
        std::fill(std::begin(id), std::end(id), L'\0');
    }
    bool GuardsIntact() const
    {
        return std::all_of(std::begin(before), std::end(before), [](wchar_t c) { return c == kGuard; }) &&
               std::all_of(std::begin(after), std::end(after), [](wchar_t c) { return c == kGuard; });
    }
};

// An ID as the walk gives it: fits the field buffer, no lower-case ASCII letter.
bool IsWalkId(const std::wstring& id)
{
    // The size must stay below 260 to leave room for the terminator. Lower-case letters outside
    // ASCII pass, since mutated and random bytes can produce them.
    return id.size() < MAX_PATH && std::none_of(id.begin(), id.end(), [](wchar_t c) { return c >= L'a' && c <= L'z'; });
}

::testing::AssertionResult LinesFit(const std::string& log, Lines& messages)
{
    ::testing::AssertionResult split = SplitSetupLog(log, messages);
    if (!split)
        return split;
    // The sum adds 24 bytes to each message, so one of 2,024 bytes still passes and one of 2,025
    // fails.
    for (const std::string& message : messages) {
        if (22 + message.size() + 2 > kLogLineBytes)
            return ::testing::AssertionFailure() << "line over " << kLogLineBytes << " bytes";
    }
    return ::testing::AssertionSuccess();
}

// ---- Generation ----

const char kIdAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\\&_#.-";
// The NUL written at the end is one of the 13 characters to draw from; sizeof kSyntax - 1 leaves
// out only the terminator the compiler adds.
const char kSyntax[] = "[]=,\"%;\r\n\t \\\0";

// Each draw advances the engine, so it is taken by plain reference.
// cppcheck-suppress constParameter
std::string RandomId(std::mt19937& random)
{
    static const size_t kLengths[] = {1, 8, 21, 27, 40, 258, 259, 260, 300};
    // Three draws in four give a length of 1 to 40, the rest one from the table, where 258 and 259
    // fit the 260-character buffer and 260 and 300 don't.
    const size_t length = random() % 4 ? 1 + random() % 40 : kLengths[random() % std::size(kLengths)];
    std::string id;
    // The alphabet has no comma, quote, percent sign, semicolon or space, so an ID can stand
    // unquoted in a model line without changing how the line splits into fields.
    for (size_t i = 0; i < length; ++i)
        id += kIdAlphabet[random() % (sizeof kIdAlphabet - 1)];
    return id;
}

// Expects ASCII text, as RandomId gives: each char is widened directly, which would be wrong for a
// byte of a multi-byte character.
std::wstring UpperAscii(const std::string& text)
{
    std::wstring upper;
    for (char c : text)
        upper += static_cast<wchar_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper;
}

// A well-formed INF with random model lines, some through string tokens, some without an ID.
InfCorpusCase StructuredInf(std::mt19937& random)
{
    InfCorpusCase c{L"random.inf", "", WalkReach::Models, {}};
    const std::string end = random() % 2 ? "\r\n" : "\n";
    std::string models;
    std::string strings;
    const int lines = 1 + random() % 6;
    for (int i = 0; i < lines; ++i) {
        const std::string key = "Model" + std::to_string(i);
        // A line with the install section alone has no field 2, so it is recorded as a line
        // without an ID.
        if (random() % 8 == 0) {
            models += key + "=Inst" + end;
            c.models.push_back({false, L""});
            continue;
        }
        const std::string id = RandomId(random);
        if (random() % 4 == 0) {
            // The token and its definition share the line's index: %Id3% here is resolved by
            // Id3="..." under [Strings].
            models += key + "=Inst,%Id" + std::to_string(i) + "%" + end;
            strings += "Id" + std::to_string(i) + "=\"" + id + "\"" + end;
        } else {
            // The field after the ID also keeps a backslash at the end of an ID from being the
            // last character of the line, where INF syntax takes it as a continuation.
            models += key + "=Inst," + id + ",compatible\\id" + end;
        }
        // An ID of 260 characters is recorded just like a line with no ID at all, since the
        // readers can't return it either way.
        const bool fits = id.size() < MAX_PATH;
        c.models.push_back({fits, fits ? UpperAscii(id) : L""});
    }
    // The models undecorated, decorated for amd64, or bare beside a decoration for a Windows to
    // come: the same section read each time.
    static const char* const kShapes[][2] = {{"", ""}, {",NTamd64", ".NTamd64"}, {",NTamd64.99.0", ""}};
    // The first part follows the name in [Manufacturer], the second the section name: the middle
    // shape gives Models,NTamd64 and [Models.NTamd64], the last Models,NTamd64.99.0 and a bare
    // [Models].
    const auto& shape = kShapes[random() % std::size(kShapes)];
    // strings has to come last, because its lines belong to the [Strings] section opened just
    // before it.
    c.bytes = "[Version]" + end + "Signature=\"$Windows NT$\"" + end + end + "[Manufacturer]" + end +
              "%Maker%=Models" + shape[0] + end + end + "[Models" + shape[1] + "]" + end + models + end +
              "[Strings]" + end + "Maker=\"Maker\"" + end + strings;
    return c;
}

std::string Mutated(std::string bytes, std::mt19937& random)
{
    // A cut at position 0 can leave nothing; the empty check then ends the loop, as the remainder
    // by size() below would divide by zero.
    for (unsigned mutations = 1 + random() % 5; mutations > 0 && !bytes.empty(); --mutations) {
        const size_t at = random() % bytes.size();
        switch (random() % 5) {
        case 0:
            bytes[at] = static_cast<char>(random());
            break;
        case 1:
            bytes.insert(at, 1, kSyntax[random() % (sizeof kSyntax - 1)]);
            break;
        case 2:
            bytes.resize(at);
            break;
        case 3:
            bytes.erase(at, 1 + random() % 16);
            break;
        default:
            // Repeats up to 63 bytes in place; substr makes a copy first, so inserting into the
            // same string is fine.
            bytes.insert(at, bytes.substr(at, random() % 64));
            break;
        }
    }
    return bytes;
}

std::string RandomBytes(std::mt19937& random)
{
    std::string bytes(random() % 600, '\0');
    for (char& b : bytes)
        b = random() % 2 ? kSyntax[random() % (sizeof kSyntax - 1)] : static_cast<char>(random());
    // Half of the texts open with a proper [Version] section, so random bytes also get tried
    // behind a valid signature.
    if (random() % 2)
        bytes = "[Version]\r\nSignature=\"$Windows NT$\"\r\n" + bytes;
    return bytes;
}

// Puts a little-endian byte order mark in front and a zero after each byte, so M becomes 4D 00.
// That is correct UTF-16 only for ASCII input, which StructuredInf produces.
std::string Utf16(const std::string& bytes)
{
    std::string wide = "\xFF\xFE";
    for (char b : bytes) {
        wide += b;
        wide += '\0';
    }
    return wide;
}

// ---- The test ----

class InfRandomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetupLog();
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(update_.Ready());
    }
    void TearDown() override { DeleteSetupLog(); }

    // allRead and filterResult hold no value until Read has set them, so a Reads must not be
    // examined after Read stopped early.
    struct Reads {
        std::wstring firstId;
        Lines firstLog;
        bool allRead;
        Ids allIds;
        bool filterResult;
        Ids filterCalls;
        Lines filterLog;
    };

    // The three readers on one file; every log line well formed, every buffer kept inside.
    void Read(const std::string& bytes, Reads& reads)
    {
        WriteBytes(dir_ / L"random.inf", bytes);
        // Lists the file as the package's only INF; the all-IDs read and the filter update below
        // are given just its bare name, the first-ID read its full path.
        ScopedPackage package(dir_.Path(), {L"random.inf"}, {});

        // The log is deleted before each reader, so what is read back afterwards belongs to that
        // reader alone.
        DeleteSetupLog();
        GuardedId first;
        GetHardwareIDfromINF((dir_ / L"random.inf").c_str(), first.id);
        // ASSERT macros return from the function and need it to be void, which is why the results
        // go out through a reference.
        ASSERT_TRUE(first.GuardsIntact());
        reads.firstId = first.id;
        ASSERT_TRUE(LinesFit(ReadSetupLog(), reads.firstLog));

        DeleteSetupLog();
        reads.allIds.clear();
        reads.allRead = GetAllHardwareIDsFromINF(L"random.inf", reads.allIds);
        ASSERT_EQ(ReadSetupLog(), "");

        // update_ serves every file of the run, so the calls seen for the file before have to be
        // dropped first.
        update_.seen.clear();
        reads.filterResult = UpdateFilterDriver(L"random.inf");
        reads.filterCalls = update_.HardwareIds();
        ASSERT_TRUE(LinesFit(ReadSetupLog(), reads.filterLog));
    }

    // What holds for any file: the readers agree with each other.
    static void ExpectConsistent(const Reads& r)
    {
        ASSERT_FALSE(r.firstLog.empty());
        // Two lines mean a successful read and a single one a failure; any other count fails the
        // size check in the else branch.
        const bool firstRead = r.firstLog.size() == 2;
        if (firstRead) {
            EXPECT_EQ(r.firstLog[0], " GetHardwareIDfromINF Close the SetupCloseInfFile");
            EXPECT_EQ(r.firstLog[1], " GetHardwareIDfromINF is " + LogText(r.firstId));
            EXPECT_TRUE(IsWalkId(r.firstId));
            ASSERT_FALSE(r.allIds.empty());
            EXPECT_EQ(r.allIds[0], r.firstId);
        } else {
            ASSERT_EQ(r.firstLog.size(), 1u);
            // The elements are C strings but the value sought is a std::string, so find compares
            // the text, not the pointers.
            EXPECT_NE(std::find(std::begin(kFirstIdFailures), std::end(kFirstIdFailures), r.firstLog[0]),
                      std::end(kFirstIdFailures))
                << r.firstLog[0];
            EXPECT_EQ(r.firstId, L"");
            EXPECT_TRUE(r.allIds.empty());
            // Read to its end with nothing in it: only an INF with no models for this Windows.
            if (r.allRead) {
                EXPECT_EQ(r.firstLog[0], " GetHardwareIDfromINF Get The Buffer  Failed");
            }
        }
        for (const std::wstring& id : r.allIds)
            EXPECT_TRUE(IsWalkId(id));

        // The filter walk reaches the models section exactly when the first-ID read gets past
        // its section steps, and then tries every line that has a readable ID.
        const bool modelsReached = firstRead || r.firstLog[0] == " GetHardwareIDfromINF Find the Manufacturer Second Failed";
        // A first line without an ID still counts as reaching the section: for lines none, B the
        // first-ID read fails, yet the filter update must return true and try B.
        EXPECT_EQ(r.filterResult, modelsReached);
        if (!modelsReached) {
            ASSERT_EQ(r.filterLog.size(), 1u);
            EXPECT_NE(std::find(std::begin(kFilterFailures), std::end(kFilterFailures), r.filterLog[0]),
                      std::end(kFilterFailures));
            EXPECT_TRUE(r.filterCalls.empty());
            return;
        }
        Lines logged;
        size_t unreadable = 0;
        for (const std::string& line : r.filterLog) {
            if (line == kNoSecondField)
                ++unreadable;
            else if (line.rfind(kFilterId, 0) == 0)
                logged.push_back(line.substr(sizeof kFilterId - 1));
            else
                ADD_FAILURE() << "unexpected filter line " << line;
        }
        EXPECT_EQ(logged.size(), r.filterCalls.size());
        // The shorter length bounds the loop, because the size check above records a mismatch and
        // carries on.
        for (size_t i = 0; i < std::min(logged.size(), r.filterCalls.size()); ++i)
            EXPECT_EQ(logged[i], LogText(r.filterCalls[i]));
        // Up to the first line without an ID both walks read the same IDs.
        ASSERT_GE(r.filterCalls.size(), r.allIds.size());
        // equal reads as many elements from filterCalls as allIds has, so it relies on the size
        // assertion just before it.
        EXPECT_TRUE(std::equal(r.allIds.begin(), r.allIds.end(), r.filterCalls.begin()));
        // For lines A, none, B the all-IDs read returns false with A, and the filter log holds one
        // unreadable line.
        EXPECT_EQ(r.allRead, unreadable == 0);
        if (r.allRead) {
            EXPECT_EQ(r.filterCalls, r.allIds);
        }
    }

    TempDir dir_{L"random"};
    UpdateDriverCalls update_{UpdateDriverCalls::Always(FALSE)};  // nothing installs
};

TEST_F(InfRandomTest, ReadersKeepTheirPromisesOnRandomInfs)
{
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 random(kSeed);
    int exact = 0;
    int idsRead = 0;
    for (int i = 0; i < kRandomInfs; ++i) {
        SCOPED_TRACE("random INF " + std::to_string(i));
        // Kinds 0 to 3 are plain structured texts, 4 the same in UTF-16, 5 to 7 mutated ones, and
        // 8 and 9 random bytes.
        const unsigned kind = random() % 10;
        // Built for every kind, even where the bytes don't use it; skipping it for some would
        // shift all later draws and change the files that follow.
        InfCorpusCase structured = StructuredInf(random);
        std::string bytes;
        if (kind < 4)
            bytes = structured.bytes;
        else if (kind == 4)
            bytes = Utf16(structured.bytes);
        else if (kind < 8)
            bytes = Mutated(structured.bytes, random);
        else
            bytes = RandomBytes(random);

        Reads reads;
        // An ASSERT inside a helper leaves only the helper; this wrapper ends the test too, so
        // unset results are never compared.
        ASSERT_NO_FATAL_FAILURE(Read(bytes, reads));
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent(reads));
        idsRead += reads.firstLog.size() == 2;

        if (kind <= 4) {  // built to hold exactly these IDs
            ++exact;
            EXPECT_EQ(reads.firstLog, FirstIdLog(structured));
            EXPECT_EQ(reads.firstId, FirstId(structured));
            EXPECT_EQ(reads.allRead, AllIdsRead(structured));
            EXPECT_EQ(reads.allIds, AllIds(structured));
            EXPECT_EQ(reads.filterLog, FilterWalkLog(structured));
            EXPECT_EQ(reads.filterCalls, FilterWalkIds(structured));
        }
        // Stops at the first file that fails, which keeps the report to one index under the
        // printed seed.
        if (HasFailure())
            return;
    }
    // Half of the kinds are exact, about 1,000 files against a floor of 666. Roughly 7/8 times
    // 17/18, or 83 percent, of those have a readable first ID, about 826, so passing the second
    // floor of 1,000 also takes mutated files that still read.
    EXPECT_GT(exact, kRandomInfs / 3);
    EXPECT_GT(idsRead, kRandomInfs / 2);
}

}  // namespace
