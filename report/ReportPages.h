#pragma once
#include <cstddef>
#include <string>

#include "report/RunReport.h"

// The report's HTML: index.html and the hit pages hits/page-NNNN.html,
// `pageSize` hits a page, so that a run of a million hits opens page by page.
// No page loads anything from outside or runs a script.

std::string IndexPage(const RunReport& report, size_t pageSize);
std::string HitPage(const RunReport& report, size_t page, size_t pageSize);  // page from 0
size_t HitPageCount(const RunReport& report, size_t pageSize);
std::string HitPageName(size_t page);  // "hits/page-0001.html" for page 0
