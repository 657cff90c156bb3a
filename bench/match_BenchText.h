/*
 * Supplies the matching benchmarks with one shared text and with a view of it as separate lines.
 * The text is loaded on the first call and stays in memory until the program ends, so the line
 * records can point straight into it without owning bytes. A run without text ends the program
 * instead of timing nothing.
 */
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Real text for the matching benchmarks: 64 MiB of the plain text that
// bench/corpus.py gathers for every benchmark (made once, then cached).
inline const std::string& BenchText()
{
    static const std::string text = [] {
        const std::string command =
            "python3 " BRINDLEMOX_SOURCE_DIR "/bench/corpus.py --files 1 --megabytes 64 --text-only";
        std::string folder;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char line[4096];
            if (fgets(line, sizeof line, pipe))
                folder = line;
            pclose(pipe);
        }
        while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r'))
            folder.pop_back();
        std::ifstream in(std::filesystem::path(folder) / "text-00.txt", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that cannot be opened also reads as empty, so this one test covers it too.
        if (bytes.empty()) {
            fprintf(stderr, "no benchmark text: %s failed\n", command.c_str());
            exit(1);
        }
        return bytes;
    }();
    return text;
}

struct BenchLine {
    const uint8_t* bytes;
    int32_t length;
};

// The lines of at most 960 bytes in the first `bytes` of the text.
inline std::vector<BenchLine> BenchLines(size_t bytes)
{
    const std::string& text = BenchText();
    const size_t end = std::min(bytes, text.size());
    std::vector<BenchLine> lines;
    size_t start = 0;
    while (start < end) {
        size_t lf = text.find('\n', start);
        if (lf == std::string::npos)
            lf = text.size();
        // The line feed is not counted, and empty lines are kept: "ab\n\ncd" gives lengths 2, 0
        // and 2. A line that starts before end is taken whole, even when it finishes beyond it.
        if (lf - start <= 960) {
            lines.push_back({reinterpret_cast<const uint8_t*>(text.data()) + start, int32_t(lf - start)});
        }
        start = lf + 1;
    }
    return lines;
}
