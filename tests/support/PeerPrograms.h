#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/Process.h"

// Other .lzma readers and writers the tests check the container against.
// A missing peer is a failure that names the package to install, never a skip.

// The absolute path of a program: the usual Debian place first, then PATH.
inline std::string FindPeerProgram(const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::path usual = fs::path("/usr/bin") / name;
    if (fs::exists(usual, ignored))
        return usual.string();
    const char* path = getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty())
            continue;
        fs::path candidate = fs::path(folder) / name;
        if (fs::exists(candidate, ignored))
            return fs::absolute(candidate).string();
    }
    return {};
}

// xz in its .lzma mode; fails the test (naming xz-utils) when it is missing.
#define REQUIRE_XZ(variable)                                                                                           \
    const std::string variable = FindPeerProgram("xz");                                                                \
    ASSERT_FALSE(variable.empty()) << "xz not found: install the Debian package xz-utils"

#define REQUIRE_PYTHON(variable)                                                                                       \
    const std::string variable = FindPeerProgram("python3");                                                           \
    ASSERT_FALSE(variable.empty()) << "python3 not found: install the Debian package python3"

// Python's lzma module in the .lzma (FORMAT_ALONE) format: stdin to stdout.
inline const char* pythonCompressAlone =
    "import lzma,sys;"
    "sys.stdout.buffer.write(lzma.compress(sys.stdin.buffer.read(),format=lzma.FORMAT_ALONE))";
inline const char* pythonDecompressAloneFile =
    "import lzma,sys;"
    "sys.stdout.buffer.write(lzma.decompress(open(sys.argv[1],'rb').read(),format=lzma.FORMAT_ALONE))";
