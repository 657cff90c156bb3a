/*
 * Finds the hits' lines in one forward pass over the text, matching each pattern group's hits in
 * order, and returns how many found no line.
 */
#include "report/HitPlaces.h"

#include <cstring>

size_t PlaceFileHits(std::string_view text, const RunLog& log, const std::vector<size_t>& hits,
                     std::vector<HitPlace>& places)
{
    // Each group's hits in order, and the next one to find.
    std::vector<size_t> ofGroup[patternGroupCount];
    for (size_t index : hits)
        ofGroup[log.hits[index].group].push_back(index);
    size_t next[patternGroupCount] = {}, pending = 0;
    for (const auto& group : ofGroup)
        pending += group.empty() ? 0 : 1;

    const size_t n = text.size();
    uint64_t lineNumber = 1;
    for (size_t start = 0; n != 0 && pending != 0; ++lineNumber) {
        const void* lf = memchr(text.data() + start, '\n', n - start);
        const size_t end = lf ? size_t(static_cast<const char*>(lf) - text.data()) : n;
        const std::string_view line = text.substr(start, end - start);
        for (int k = 0; k < patternGroupCount; ++k) {
            if (next[k] == ofGroup[k].size() || log.hits[ofGroup[k][next[k]]].text != line)
                continue;
            places[ofGroup[k][next[k]]] = HitPlace{true, lineNumber, start};
            if (++next[k] == ofGroup[k].size())
                --pending;
        }
        if (end + 2 >= n)
            break;
        start = end + 1;
    }
    size_t missing = 0;
    // A hit that is not found holds back the later ones of its group: with 5 hits and next at 2, 3
    // are missing.
    for (int k = 0; k < patternGroupCount; ++k)
        missing += ofGroup[k].size() - next[k];
    return missing;
}
