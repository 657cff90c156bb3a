#pragma once
#include <string>

#include "report/RunReport.h"

// The report in machine-readable form. Lines are byte-exact: JSON gives
// {"text":...} for UTF-8 lines and {"bytes":<base64>} for others, CSV
// escapes '\' and bytes that are not UTF-8 (see TextEscape.h).

// One object a line: {"number":1,"group":1,"file":"a.lzma","line":{...}}
std::string HitsJsonLines(const RunReport& report);
// number,group,file,line with a header row.
std::string HitsCsv(const RunReport& report);
// Every count: files, groups, hits, failures, the statistics block, outcome.
std::string SummaryJson(const RunReport& report);
