#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "report/RunLog.h"

// Where a hit line is in its listed file's decoded text: its line number
// (from 1) and the byte offset of its first byte (from 0).
struct HitPlace {
    bool found = false;
    uint64_t lineNumber = 0;
    uint64_t offset = 0;
};

// Finds the hits of one file (`hits`: indices into log.hits, in run order)
// in its decoded text and writes their places into places[index]. The lines
// are those the run's scanners visit (each ends at its LF or at the text's
// end; a line that would start at the text's last byte is not one). A
// group's hits come in line order and whether a line is a hit depends on
// its bytes alone, so each hit is the first line after the group's last
// one that holds exactly its bytes. Returns the number of hits not found
// (the text is not the one the run searched): those and every later hit of
// the same group stay not found.
size_t PlaceFileHits(std::string_view text, const RunLog& log, const std::vector<size_t>& hits,
                     std::vector<HitPlace>& places);
