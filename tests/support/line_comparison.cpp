#include "line_comparison.h"

#include <sstream>

namespace {

void List(std::ostringstream& out, const char* side, const std::vector<std::string>& lines)
{
    out << "  " << side << " (" << lines.size() << " lines):\n";
    for (const std::string& line : lines) {
        const bool feed = !line.empty() && line.back() == '\n';
        out << "    [" << (feed ? line.substr(0, line.size() - 1) : line) << "]\n";
    }
}

}  // namespace

::testing::AssertionResult LinesAre(const std::string& what, const std::vector<std::string>& actual,
                                    const std::vector<std::string>& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    std::ostringstream out;
    out << what << " differs\n";
    List(out, "expected", expected);
    List(out, "actual", actual);
    return ::testing::AssertionFailure() << out.str();
}
