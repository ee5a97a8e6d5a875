// The switch matching and the version table, over their whole input space.
#include "install_version.h"
#include "setup_entry.h"

#include <gtest/gtest.h>

namespace {

struct SwitchCase {
    const wchar_t* argumentText;
    InstallMode mode;
};

// The four exact switches come first; every later row must give None: upper case, a blank before
// or behind, a slash, two switches, a longer word, a bare dash. Trimming, ignoring case or
// comparing only the start would fail a row.
const SwitchCase kSwitchCases[] = {
    {L"-i", InstallMode::Install},   {L"-u", InstallMode::Uninstall},
    {L"-c", InstallMode::Check},     {L"-p", InstallMode::PreInstall},
    {L"", InstallMode::None},        {L"-I", InstallMode::None},
    {L"-c ", InstallMode::None},     {L"/c", InstallMode::None},
    {L"-c -i", InstallMode::None},   {L"-check", InstallMode::None},
    {L"-", InstallMode::None},       {L"c", InstallMode::None},
    {L"-x", InstallMode::None},      {L" -c", InstallMode::None},
};

TEST(MatchInstallMode, RecognisesExactlyTheFourSwitches)
{
    for (const SwitchCase& c : kSwitchCases)
        EXPECT_EQ(MatchInstallMode(c.argumentText), c.mode) << "argument text [" << c.argumentText << "]";
}

struct VersionCase {
    unsigned long major, minor;
    int installVersion;
};

const VersionCase kVersionCases[] = {
    {5, 0, 1}, {5, 1, 1}, {5, 2, 1}, {5, 7, 1}, {6, 0, 3}, {6, 1, 5}, {6, 2, 5},
    {6, 3, 6}, {6, 4, 6}, {10, 0, 6}, {4, 0, 6}, {7, 0, 6}, {0, 0, 6},
};

TEST(InstallVersionFor, MapsTheServedReleasesAndNothingElse)
{
    for (const VersionCase& c : kVersionCases)
        EXPECT_EQ(InstallVersionFor(c.major, c.minor), c.installVersion) << c.major << "." << c.minor;
}

}  // namespace
