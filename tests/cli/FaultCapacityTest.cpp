// A stream that really decodes to more than a DecodeBuffer holds (0x10000001
// bytes): the decode stops at the capacity with an error, the search covers
// exactly the bytes up to it, and the run goes on.
#include <gtest/gtest.h>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Container.h"
#include "tests/support/PeerPrograms.h"
#include "tests/support/Pty.h"

namespace {

const uint64_t capacity = 0x10000001;
const uint64_t streamSize = capacity + 100000;

// Lines of 999 'x' and an LF, 100,000 bytes past the capacity. Lines over
// 960 bytes are never searched, so the only line of them a search can take
// is the stretch the capacity cuts off: capacity mod 1000 = 457 bytes.
const std::string cutLine(capacity % 1000, 'x');

TEST(OverCapacity, DecodeStopsAtTheCapacityAndTheRunGoesOn)
{
    SearchRunFolder folder;
    const std::string xz = FindPeerProgram("xz");
    ASSERT_FALSE(xz.empty()) << "xz not found: install the Debian package xz-utils";
    // xz from a pipe gives no size and ends the stream with the end marker;
    // made in about 2 s, 42 KB on disk.
    std::string command = "yes \"$(printf '%0999d' 0 | tr 0 x)\" | head -c " + std::to_string(streamSize) + " | '" +
                          xz + "' --format=lzma -0 > sizeless.lzma";
    ProcessResult made = RunProcess("/bin/sh", {"-c", command}, "", folder.dir().path());
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    // The same stream with its true size in the header.
    std::string sizeless = ReadFileBytes(folder.dir() / "sizeless.lzma");
    ASSERT_GT(sizeless.size(), 13u);
    folder.AddFile("sized.lzma", WithDeclaredSize(sizeless, streamSize));
    folder.AddLzma("after.lzma", "after the big ones\n");
    folder.WriteList("sizeless.lzma\nsized.lzma\nafter.lzma\n");

    // Decoded in turn into the DecodeBuffer, and ahead into buffers of their own.
    for (int processors : {1, 0}) {
        SCOPED_TRACE(processors == 1 ? "one processor" : "all processors");
        ProcessResult run = folder.Run("\n*\n\n", {"list.lst"}, processors);
        EXPECT_EQ(run.exitStatus, 13);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(SplitLines(run.out).back(), "Brindlemox: Done unsuccessfully(with decompress errors)?!");
        // Each big file: 268,435 whole lines and the cut stretch; then one line.
        EXPECT_NE(run.out.find("Total Lines encountered: 536,873 \n"), std::string::npos);
        EXPECT_EQ(folder.HitFile(1),
                  HitFileHead() + cutLine + "\n" + cutLine + "\n" + "after the big ones\n" + hitFileFooter);
    }

    // A person at a terminal is told of the cut, file by file.
    PtySession pty;
    ASSERT_TRUE(pty.StartBrindlemox({"list.lst"}, folder.dir().path()));
    ASSERT_TRUE(pty.WaitForText("Input Master-pattern(hit only 'Enter' to skip): "));
    ASSERT_TRUE(pty.Send("\n*qqqqzzzz*\n\n\n"));
    ASSERT_TRUE(pty.WaitForExit(120000));
    EXPECT_EQ(pty.ExitStatus(), 13);
    const std::string screen = WithoutCarriageReturns(pty.Output());
    for (const char* name : {"sizeless.lzma", "sized.lzma"}) {
        EXPECT_NE(screen.find(std::string("brindlemox: ") + name +
                              " did not decode cleanly: more than 256 MiB of text: cut\n"),
                  std::string::npos)
            << name;
    }
}

}  // namespace
