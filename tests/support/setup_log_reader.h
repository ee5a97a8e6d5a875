#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The setup log of the prefix (%windir%\KIVDriverInstall.LOG).
std::wstring SetupLogPath();
std::string ReadSetupLog();
void DeleteSetupLog();

// Splits log bytes into the messages of its lines. Fails unless every line is a 22-character
// time stamp "[yyyy/mm/dd hh:mm:ss] ", a message and CR LF.
::testing::AssertionResult SplitSetupLog(const std::string& bytes, std::vector<std::string>& messages);

// The messages of the prefix's setup log; a malformed line fails the calling test.
std::vector<std::string> SetupLogMessages();

// The log holds exactly these messages, in this order, each with a valid stamp and CR LF.
::testing::AssertionResult SetupLogIs(const std::string& bytes, const std::vector<std::string>& expected);
