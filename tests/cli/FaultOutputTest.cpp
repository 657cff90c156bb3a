// A search run whose console cannot take its text (a full medium, a size
// limit): the run ends after the file being searched, as with a HitFile that
// refuses a write, says so on standard error and ends with status 1; the
// HitFiles keep their whole records. (A closed pipe ends the program with
// SIGPIPE: FatalSignalTest. A HitFile that refuses a write: HitFileEndsTest.)
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/cli/SearchRunSupport.h"

namespace {

TEST(FullMedium, ConsoleThatRefusesItsTextEndsTheRun)
{
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "red fox\nblue dog\nred dog\n");
    folder.WriteList("a.lzma\na.lzma\n");
    const std::string answers = "\n*fox*\n\n*dog*\nred\n\n\n";
    const struct {
        const char* name;
        std::string shell;  // runs the binary ($0) with its console redirected
        std::vector<ResourceLimit> limits;
        const char* reason;
        bool needsRoot;
    } consoles[] = {
        {"the full device", "exec \"$0\" list.lst >/dev/full", {}, "No space left on device", false},
        // Somewhere in the help screen, which is longer.
        {"a log at the file-size limit", "exec \"$0\" list.lst >log", {{RLIMIT_FSIZE, 3000}}, "File too large", false},
        // A tmpfs of its own, with one page left, in a mount namespace of its own.
        {"a full tmpfs",
         "mkdir -p small && unshare -m sh -c 'mount -t tmpfs -o size=64k none small && "
         "head -c 60000 /dev/zero >small/fill && exec \"$0\" list.lst >small/log' \"$0\"",
         {},
         "No space left on device",
         true},
    };
    for (const auto& console : consoles) {
        SCOPED_TRACE(console.name);
        if (console.needsRoot && geteuid() != 0)
            continue;
        ProcessResult run = RunProcess("/bin/sh", {"-c", console.shell, BRINDLEMOX_BINARY}, answers,
                                       folder.dir().path(), 0, console.limits);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, std::string("brindlemox: standard output: ") + console.reason + "\n");
        // The first file's hits, whole, and no footers: the run ended there.
        EXPECT_EQ(folder.HitFile(1), HitFileHead() + "red fox\n");
        EXPECT_EQ(folder.HitFile(2), HitFileHead() + "red dog\n");
    }
}

}  // namespace
