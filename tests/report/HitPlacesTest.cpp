/*
 * Checks that logged hits are traced back to the lines of the text they came from. Each case
 * builds a log of one file from its list of hits, passes the hits' indices to PlaceFileHits, and
 * compares the places filled in and the returned count of hits not found.
 */
#include "report/HitPlaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LoggedLine {
    int group;
    std::string text;
};

// The line number and offset each hit is expected at; 0, 0 for not found.
struct Expected {
    uint64_t lineNumber, offset;
};

// places runs parallel to hits, one entry each, and missing equals the number of its 0, 0 entries.
struct PlaceCase {
    const char* name;
    std::string text;
    std::vector<LoggedLine> hits;
    std::vector<Expected> places;
    size_t missing;
};

const PlaceCase placeCases[] = {
    {"LF lines", "one\ntwo\nthree\n", {{0, "two"}, {0, "three"}}, {{2, 4}, {3, 8}}, 0},
    {"CRLF lines keep their CR", "one\r\ntwo\r\n", {{0, "one\r"}, {0, "two\r"}}, {{1, 0}, {2, 5}}, 0},
    {"a last line without LF", "a\nb\nlast", {{0, "last"}}, {{3, 4}}, 0},
    {"empty lines count", "\n\nx\n\n", {{0, ""}, {0, ""}, {0, "x"}}, {{1, 0}, {2, 1}, {3, 2}}, 0},
    // The run never visits a line that would start at the text's last byte.
    {"no line at the last byte", "a\n\n", {{0, "a"}, {0, ""}}, {{1, 0}, {0, 0}}, 1},
    {"a line of two groups", "x\ny\n", {{0, "y"}, {1, "y"}}, {{2, 2}, {2, 2}}, 0},
    {"the same text twice, in order",
     "same\nother\nsame\n",
     {{0, "same"}, {1, "other"}, {0, "same"}},
     {{1, 0}, {2, 5}, {3, 11}},
     0},
    // A group's hits follow each other: one not found leaves the later ones too.
    {"a text that changed", "a\nc\nb\n", {{0, "b"}, {0, "c"}, {1, "a"}}, {{3, 4}, {0, 0}, {1, 0}}, 1},
    {"an empty text", "", {{0, ""}}, {{0, 0}}, 1},
};

TEST(PlaceFileHits, LineNumbersAndOffsetsOfTheLinesTheRunVisits)
{
    for (const PlaceCase& c : placeCases) {
        SCOPED_TRACE(c.name);
        RunLog log;
        log.files.resize(1);
        std::vector<size_t> indices;
        for (const LoggedLine& line : c.hits) {
            LoggedHit hit;
            hit.number = log.hits.size() + 1;
            hit.group = line.group;
            hit.text = line.text;
            // Taken before the push, so it is the hit's own index, one less than its number.
            indices.push_back(log.hits.size());
            log.hits.push_back(hit);
        }
        std::vector<HitPlace> places(log.hits.size());
        EXPECT_EQ(PlaceFileHits(c.text, log, indices, places), c.missing);
        for (size_t i = 0; i < places.size(); ++i) {
            SCOPED_TRACE("hit " + std::to_string(i + 1));
            // Lines count from 1, which leaves 0 free to mean not found.
            EXPECT_EQ(places[i].found, c.places[i].lineNumber != 0);
            EXPECT_EQ(places[i].lineNumber, c.places[i].lineNumber);
            EXPECT_EQ(places[i].offset, c.places[i].offset);
        }
    }
}

}  // namespace
