#pragma once

#include <string>
#include <vector>

// One finding of the survey on standard output: its fields separated by tabs, in UTF-8.
void PrintLine(const std::vector<std::wstring>& fields);
