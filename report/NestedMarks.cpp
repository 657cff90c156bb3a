/*
 * Finds where a group's nested patterns occur in a line by collecting the raw matches, sorting
 * them by start and merging them in one pass.
 */
#include "report/NestedMarks.h"

#include <algorithm>

std::vector<TextRange> NestedPatternMarks(std::string_view line, const PatternGroup& group)
{
    std::vector<TextRange> found;
    for (const PatternAnswer& nested : group.nestedPattern) {
        // The patterns end at the first empty one; searching for an empty string would match at
        // every position.
        if (nested.length == 0)
            break;
        const std::string_view pattern(nested.text, nested.length);
        // Going on from at + 1 also finds overlapping matches: "aa" in "aaa" gives 0 to 2 and 1 to
        // 3, joined below into 0 to 3.
        for (size_t at = line.find(pattern); at != std::string_view::npos; at = line.find(pattern, at + 1))
            found.push_back({at, at + pattern.size()});
    }
    std::sort(found.begin(), found.end(), [](const TextRange& a, const TextRange& b) { return a.begin < b.begin; });
    std::vector<TextRange> joined;
    for (const TextRange& range : found) {
        if (!joined.empty() && range.begin <= joined.back().end)
            joined.back().end = std::max(joined.back().end, range.end);
        else
            joined.push_back(range);
    }
    return joined;
}
