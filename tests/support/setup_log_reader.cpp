#include "setup_log_reader.h"

#include "file_bytes.h"
#include "line_comparison.h"

#include <windows.h>

#include <regex>

std::wstring SetupLogPath()
{
    return WindowsFile(L"KIVDriverInstall.LOG");
}

std::string ReadSetupLog()
{
    return ReadBytes(SetupLogPath());
}

void DeleteSetupLog()
{
    RemoveFile(SetupLogPath());
}

::testing::AssertionResult SplitSetupLog(const std::string& bytes, std::vector<std::string>& messages)
{
    static const std::regex stamp(R"(\[\d{4}/(0[1-9]|1[0-2])/(0[1-9]|[12]\d|3[01]) ([01]\d|2[0-3]):[0-5]\d:[0-5]\d\] )");
    messages.clear();
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            return ::testing::AssertionFailure() << "line without CR LF: " << bytes.substr(start);
        const std::string line = bytes.substr(start, end - start);
        if (line.size() < 22 || !std::regex_match(line.substr(0, 22), stamp))
            return ::testing::AssertionFailure() << "line without a valid time stamp: " << line;
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
            return ::testing::AssertionFailure() << "stray line break in: " << line;
        messages.push_back(line.substr(22));
        start = end + 2;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SetupLogIs(const std::string& bytes, const std::vector<std::string>& expected)
{
    std::vector<std::string> actual;
    ::testing::AssertionResult split = SplitSetupLog(bytes, actual);
    if (!split)
        return split;
    return LinesAre("setup log", actual, expected);
}

std::vector<std::string> SetupLogMessages()
{
    std::vector<std::string> messages;
    EXPECT_TRUE(SplitSetupLog(ReadSetupLog(), messages));
    return messages;
}
