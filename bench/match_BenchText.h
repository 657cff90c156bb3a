#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Real text for the matching benchmarks: the system's licence texts and
// uncompressed documentation, in a fixed order, repeated to about 64 MiB.
inline const std::string& BenchText()
{
    static const std::string text = [] {
        std::vector<std::filesystem::path> files;
        for (const char* root : {"/usr/share/common-licenses", "/usr/share/doc"}) {
            std::error_code error;
            for (auto it = std::filesystem::recursive_directory_iterator(root, error);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
                if (error) break;
                if (!it->is_regular_file(error) || it->path().extension() == ".gz") continue;
                files.push_back(it->path());
            }
        }
        std::sort(files.begin(), files.end());
        std::string corpus;
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (bytes.find('\0') != std::string::npos) continue;  // not text
            corpus += bytes;
            if (!corpus.empty() && corpus.back() != '\n') corpus += '\n';
        }
        if (corpus.empty()) corpus = "no documentation on this machine\n";
        const size_t target = size_t(64) << 20;
        std::string text;
        text.reserve(target + corpus.size());
        while (text.size() < target) text += corpus;
        return text;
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
        if (lf == std::string::npos) lf = text.size();
        if (lf - start <= 960) {
            lines.push_back({reinterpret_cast<const uint8_t*>(text.data()) + start, int32_t(lf - start)});
        }
        start = lf + 1;
    }
    return lines;
}
