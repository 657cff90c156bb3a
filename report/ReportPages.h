#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "report/RunReport.h"

// The report's HTML: index.html, and in hits/ the hits on pages of
// `pageSize`, in three kinds of sets: every hit in run order, the hits of
// each group, the hits of each file. Each set has an index page that lists
// its pages; every hit page has a pager (first, previous, the pages around,
// next, last, jumps of ten and a hundred, and the set's index). A page holds
// the hit lines as exact text in sections of one file and group, numbered by
// the list itself, so that it stays near the size of the text it shows. No
// page loads anything from outside or runs a script.

struct HitSet {
    int group = -1;  // 0 to 3 for a group's hits
    size_t file = SIZE_MAX;  // index into log.files for a file's hits
    std::string title;  // "All hits", "Group 1", "File 7"
    std::string indexName;  // in hits/: "pages.html", "group-1.html", "file-0007.html"
    std::string pagePrefix;  // in hits/: "page-", "group-1-page-", "file-0007-page-"
    std::vector<size_t> hits;  // indices into log.hits, in run order
};

// All hits first, then each group entered, then each file that has hits.
std::vector<HitSet> HitSets(const RunReport& report);
size_t HitPageCount(const HitSet& set, size_t pageSize);
std::string HitPageName(const HitSet& set, size_t page);  // "page-0001.html" for page 0, in hits/

std::string IndexPage(const RunReport& report, const std::vector<HitSet>& sets, size_t pageSize);
std::string HitSetIndex(const RunReport& report, const HitSet& set, size_t pageSize);
std::string HitPage(const RunReport& report, const HitSet& set, size_t page, size_t pageSize);  // page from 0
