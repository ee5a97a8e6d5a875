// The drive scan on storage descriptors that do not fit: every vendor and product offset at
// and past the end of the 551-byte buffer, and a few thousand random descriptors, each
// answered by a drive of the simulated card and checked against the log the scan writes.
#include "quelmo_dlg.h"

#include "extra_drives.h"
#include "file_bytes.h"
#include "held_pauses.h"
#include "simulated_card.h"
#include "switch_log.h"
#include "switch_log_reader.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr size_t kBuffer = 551;
constexpr size_t kHeaderBytes = sizeof(STORAGE_DEVICE_DESCRIPTOR);
const std::string kVendor = "Android ";
const std::string kProduct = "MS CDROM       ";
const std::string kMassStorageLine = "find the mass stroage\n";
constexpr char kGuard = '\x5A';
constexpr size_t kGuardBytes = 16;

// The caller's device path buffer, of the size the scan asks for, between guard bytes.
struct GuardedDiskName {
    char bytes[kGuardBytes + kDevicePathBytes + kGuardBytes];

    GuardedDiskName() { memset(bytes, kGuard, sizeof bytes); }
    char* Name() { return bytes + kGuardBytes; }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuardBytes; ++i) {
            if (bytes[i] != kGuard || bytes[kGuardBytes + kDevicePathBytes + i] != kGuard)
                return false;
        }
        return true;
    }
};

struct Expectation {
    bool found;
    Lines log;
};

// What the scan of drives C, the card's and Z must give when the card's drive answers with
// these bytes (C, the prefix's own, never matches): the oracle reads the buffer as the query
// leaves it, never past its end.
Expectation Expected(const std::string& answer)
{
    std::string buffer(kBuffer, '\0');
    const DWORD size = kBuffer;
    memcpy(&buffer[4], &size, sizeof size);
    buffer.replace(0, std::min(answer.size(), kBuffer), answer, 0, std::min(answer.size(), kBuffer));

    auto text = [&](size_t field, std::string& out) {
        DWORD offset = 0;
        memcpy(&offset, &buffer[field], sizeof offset);
        if (offset == 0) {
            out = "(NULL)";
            return true;
        }
        if (offset >= kBuffer)
            return false;
        const size_t end = buffer.find('\0', offset);
        if (end == std::string::npos)
            return false;
        out = buffer.substr(offset, end - offset);
        return true;
    };
    std::string vendor, product;
    const bool match = text(12, vendor) && vendor == kVendor && text(16, product) && product == kProduct;
    const std::string c = DriveLine('C');
    const std::string card = DriveLine(kCardDrive);
    if (!match)
        return {false, {c, card, DriveLine('Z')}};
    if (buffer[8] == 5)
        return {true, {c, card, kCardMatchLine, kMassStorageLine}};
    return {true, {c, card, kCardMatchLine, DriveLine('Z')}};
}

// The answer of a device with a longer descriptor: the header, the texts at their offsets
// (each with its terminator, where it falls inside what the device returns) and filler.
std::string Answer(DWORD vendorOffset, DWORD productOffset)
{
    std::string bytes = RawDescriptor(5, vendorOffset, productOffset, kBuffer + 160);
    if (vendorOffset >= kHeaderBytes && vendorOffset < bytes.size())
        bytes.replace(vendorOffset, std::min(kVendor.size() + 1, bytes.size() - vendorOffset),
                      kVendor + '\0', 0, std::min(kVendor.size() + 1, bytes.size() - vendorOffset));
    if (productOffset >= kHeaderBytes && productOffset < bytes.size())
        bytes.replace(productOffset, std::min(kProduct.size() + 1, bytes.size() - productOffset),
                      kProduct + '\0', 0, std::min(kProduct.size() + 1, bytes.size() - productOffset));
    return bytes;
}

struct ScanCase {
    std::string what;
    std::string answer;
};

class DescriptorInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(PresentDrives(), "CZ") << "these scans expect drives C and Z only, and the card's";
    }

    // Runs one scan per case with one switch log for all, and checks each scan's result,
    // drive, device path, guard bytes and log lines.
    void ScanAll(const std::vector<ScanCase>& cases)
    {
        const std::wstring logPath = dir_ / L"KivEject.txt";
        ASSERT_TRUE(OpenSwitchLog(Narrow(logPath).c_str()));
        std::vector<Lines> expectedLogs;
        // A scan waits for nothing: the number of cases makes the test's length, not pauses.
        HeldPauses pauses;
        ASSERT_TRUE(pauses.Ready());
        for (const ScanCase& c : cases) {
            const Expectation expected = Expected(c.answer);
            expectedLogs.push_back(expected.log);
            SimulatedCard card;
            card.Plug(kCardDrive, c.answer);
            CQuelmoDlg dialog(nullptr);
            dialog.m_cDrive = 'Q';
            GuardedDiskName diskName;

            ASSERT_EQ(dialog.GetDiskName(diskName.Name()), expected.found) << c.what;

            ASSERT_EQ(dialog.m_cDrive, expected.found ? kCardDrive : 'Q') << c.what;
            ASSERT_TRUE(diskName.GuardsIntact()) << c.what;
            if (expected.found) {
                ASSERT_EQ(std::string(diskName.Name()), std::string("\\\\?\\") + kCardDrive + ":") << c.what;
            }
        }
        CloseSwitchLog();
        EXPECT_EQ(pauses.Seen(), Lines{}) << "a scan paused";

        std::vector<std::string> messages;
        ASSERT_TRUE(SplitSwitchLog(ReadBytes(logPath), messages));
        size_t at = 0;
        for (size_t i = 0; i < cases.size(); ++i) {
            const Lines& expected = expectedLogs[i];
            ASSERT_LE(at + expected.size(), messages.size()) << cases[i].what << ": the log ends early";
            const Lines actual(messages.begin() + at, messages.begin() + at + expected.size());
            ASSERT_EQ(actual, expected) << cases[i].what;
            at += expected.size();
        }
        EXPECT_EQ(at, messages.size()) << "lines after the last scan";
    }

    TempDir dir_{L"descriptors"};
};

// Offsets from 40 bytes before the end to 160 past it, and far out.
std::vector<DWORD> OffsetsAtAndPastTheEnd()
{
    std::vector<DWORD> offsets;
    for (DWORD offset = kBuffer - 40; offset <= kBuffer + 160; ++offset)
        offsets.push_back(offset);
    for (DWORD offset : {1024u, 4096u, 0xFFFFu, 0x10000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF8u, 0xFFFFFFFFu})
        offsets.push_back(offset);
    return offsets;
}

TEST_F(DescriptorInputTest, EveryVendorAndProductOffsetAtAndPastTheBufferEnd)
{
    std::vector<ScanCase> cases;
    for (DWORD offset : OffsetsAtAndPastTheEnd()) {
        cases.push_back({"vendor at " + std::to_string(offset), Answer(offset, kHeaderBytes)});
        cases.push_back({"product at " + std::to_string(offset), Answer(kHeaderBytes, offset)});
    }
    // Offsets into the header itself: whatever text the header bytes make is compared.
    for (DWORD offset = 1; offset < kHeaderBytes; ++offset) {
        cases.push_back({"vendor into the header at " + std::to_string(offset), Answer(offset, kHeaderBytes)});
        cases.push_back({"product into the header at " + std::to_string(offset), Answer(kHeaderBytes + 20, offset)});
    }
    // The texts whose terminator is the buffer's last byte still match.
    const DWORD lastVendor = kBuffer - 1 - kVendor.size();
    const DWORD lastProduct = kBuffer - 1 - kProduct.size();
    ASSERT_TRUE(Expected(Answer(lastVendor, kHeaderBytes)).found);
    ASSERT_TRUE(Expected(Answer(kHeaderBytes, lastProduct)).found);
    ASSERT_FALSE(Expected(Answer(lastVendor + 1, kHeaderBytes)).found);
    ASSERT_FALSE(Expected(Answer(kHeaderBytes, lastProduct + 1)).found);

    ScanAll(cases);
}

// Descriptors of every length the device could answer with, around the header and the buffer.
TEST_F(DescriptorInputTest, AnswersOfEveryLengthUpToPastTheBuffer)
{
    std::vector<ScanCase> cases;
    const std::string card = CardCdRom();
    for (size_t length = 0; length <= kBuffer + 8; ++length) {
        std::string padded = card;
        padded.resize(std::max(card.size(), length), 'x');
        cases.push_back({"card cut to " + std::to_string(length), padded.substr(0, length)});
    }
    ScanAll(cases);
}

constexpr unsigned kSeed = 20111229;
constexpr int kRandomDescriptors = 2000;

void FlipBytes(std::string& bytes, std::mt19937& random)
{
    for (unsigned flips = random() % 3; flips > 0 && !bytes.empty(); --flips)
        bytes[random() % bytes.size()] = static_cast<char>(random());
}

std::string RandomBytes(std::mt19937& random)
{
    std::string bytes(random() % (kBuffer + 200), '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// The card's descriptor or a near miss in its usual layout, cut or padded and mutated.
std::string MutatedCard(std::mt19937& random)
{
    const char* vendors[] = {"Android ", "android ", "Android", "Android  "};
    const char* products[] = {"MS CDROM       ", "MS CDROM", "MS CDROM        ", "ms cdrom       "};
    std::string bytes = Descriptor(static_cast<BYTE>(random() % 2 ? 5 : random() % 8),
                                   vendors[random() % 2 ? 0 : random() % 4], products[random() % 2 ? 0 : random() % 4]);
    if (random() % 3 == 0)
        bytes.resize(random() % (kBuffer + 100), 'x');
    FlipBytes(bytes, random);
    return bytes;
}

// Interesting offsets more often than uniform ones.
DWORD RandomOffset(std::mt19937& random)
{
    switch (random() % 4) {
    case 0:
        return random() % (kBuffer + 64);
    case 1:
        return static_cast<DWORD>(kBuffer - 24 + random() % 48);
    case 2:
        return random() % kHeaderBytes;
    default:
        return static_cast<DWORD>(random());
    }
}

// The texts, with or without terminator, moved to random offsets.
std::string MovedTexts(std::mt19937& random)
{
    std::string bytes = RawDescriptor(5, 0, 0, random() % (kBuffer + 100));
    const DWORD vendorOffset = RandomOffset(random);
    const DWORD productOffset = RandomOffset(random);
    const std::string vendor = kVendor + (random() % 8 ? std::string(1, '\0') : "");
    const std::string product = kProduct + (random() % 8 ? std::string(1, '\0') : "");
    memcpy(&bytes[12], &vendorOffset, sizeof vendorOffset);
    memcpy(&bytes[16], &productOffset, sizeof productOffset);
    for (const auto& [offset, text] : {std::pair{vendorOffset, vendor}, std::pair{productOffset, product}}) {
        if (offset >= kHeaderBytes && offset < bytes.size())
            bytes.replace(offset, std::min(text.size(), bytes.size() - offset), text, 0,
                          std::min(text.size(), bytes.size() - offset));
    }
    FlipBytes(bytes, random);
    return bytes;
}

std::string RandomAnswer(std::mt19937& random)
{
    switch (random() % 4) {
    case 0:
        return RandomBytes(random);
    case 1:
        return MovedTexts(random);
    default:
        return MutatedCard(random);
    }
}

// The scan's results and log lines must be those that the bytes inside the buffer give. A read
// past the buffer shows only where it changes them: the bytes beyond are not the test's.
TEST_F(DescriptorInputTest, RandomDescriptorsGiveWhatTheirBytesInsideTheBufferSay)
{
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 random(kSeed);
    std::vector<ScanCase> cases;
    int matches = 0;
    for (int i = 0; i < kRandomDescriptors; ++i) {
        cases.push_back({"random descriptor " + std::to_string(i), RandomAnswer(random)});
        matches += Expected(cases.back().answer).found;
    }
    // The mix must hold matches as well as misses to mean anything.
    EXPECT_GT(matches, kRandomDescriptors / 20);
    EXPECT_LT(matches, kRandomDescriptors / 2);

    ScanAll(cases);
}

}  // namespace
