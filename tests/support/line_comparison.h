#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Succeeds when the lines are equal. Otherwise the failure lists both sides, one line per
// row in brackets (a line's own trailing line feed is left out of the listing).
::testing::AssertionResult LinesAre(const std::string& what, const std::vector<std::string>& actual,
                                    const std::vector<std::string>& expected);
