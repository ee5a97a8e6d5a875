#pragma once

// Malformed INF files and what the INF model walk makes of each: the small ones are checked in
// under tests/corpus/inf, the large ones are generated here from fixed rules.

#include <string>
#include <vector>

// How far the walk gets: the step that fails, or Models when it reaches the models section.
enum class WalkReach { NotOpened, NoManufacturer, NoModelsName, NoModels, Models };

struct InfModelLine {
    bool hasId;      // field 2 can be read into the 260-character buffer
    std::wstring id;  // upper-cased, as the walk gives it
};

struct InfCorpusCase {
    std::wstring name;  // a bare file name of at most 29 characters
    std::string bytes;
    WalkReach reach;
    std::vector<InfModelLine> models;  // the models section's lines, when it is reached
};

// Every corpus case, the generated ones included.
std::vector<InfCorpusCase> InfCorpus();

// What the readers log and return for a case, derived from its reach and model lines.
std::vector<std::string> FirstIdLog(const InfCorpusCase& c);
std::wstring FirstId(const InfCorpusCase& c);  // empty when the read fails
// Text as a log line carries it: in the ANSI code page, a line break as '?'.
std::string LogText(const std::wstring& text);
bool AllIdsRead(const InfCorpusCase& c);
std::vector<std::wstring> AllIds(const InfCorpusCase& c);
// The filter update's lines when no installation succeeds.
std::vector<std::string> FilterWalkLog(const InfCorpusCase& c);
// The IDs the filter update hands to the device installation library, in order.
std::vector<std::wstring> FilterWalkIds(const InfCorpusCase& c);
