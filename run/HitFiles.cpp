#include "run/HitFiles.h"

#include "run/NumberFormat.h"
#include "run/RunCounters.h"

FILE* hitFiles[4];

namespace {

struct Piece {
    const char* bytes;
    size_t length;
};

#define PIECE(text) Piece{text, sizeof(text) - 1}

const Piece hitFileHead[] = {
    PIECE("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"),
    PIECE("<html><head><title>Brindlemox Hits</title>"),
    PIECE("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"),
    PIECE("</head>"),
    PIECE("<body "),
    PIECE("style=\"background-image: url(./Brindlemox.gif); color: rgb(0, 200, 221); "
          "background-color: rgb(35, 35, 35);\""),
    PIECE("alink=\"#003366\" link=\"#006699\" vlink=\"#003366\">"),
    PIECE("<font color=\"#7788AA\" face=\"Courier New, Courier, mono\">"),
    PIECE("<pre>"),
    PIECE("\r\n"),
};

const Piece hitFileFooter[] = {
    PIECE("</pre>"),
    PIECE("</font>"),
    PIECE("</body>"),
    PIECE("</html>"),
};

#undef PIECE

const char* const hitFileNames[4] = {
    "Brindlemox.hits.pattern1.html",
    "Brindlemox.hits.pattern2.html",
    "Brindlemox.hits.pattern3.html",
    "Brindlemox.hits.pattern4.html",
};

const char* const openFailures[4] = {
    "Brindlemox: Can't open Brindlemox.hits.pattern1.html file.\n",
    "Brindlemox: Can't open Brindlemox.hits.pattern2.html file.\n",
    "Brindlemox: Can't open Brindlemox.hits.pattern3.html file.\n",
    "Brindlemox: Can't open Brindlemox.hits.pattern4.html file.\n",
};

// Hits of a big run arrive by the hundred thousand; a large buffer keeps them
// from costing one write call each.
const size_t hitFileBufferSize = 1 << 20;
char hitFileBuffers[4][hitFileBufferSize];

void WritePieces(const Piece* pieces, size_t count, FILE* file)
{
    for (size_t i = 0; i < count; ++i)
        fwrite(pieces[i].bytes, 1, pieces[i].length, file);
}

}  // namespace

bool OpenHitFiles()
{
    for (int k = 0; k < 4; ++k) {
        // A stream left from an earlier preparation must not share its buffer.
        if (hitFiles[k] != nullptr) {
            fclose(hitFiles[k]);
            hitFiles[k] = nullptr;
        }
        FILE* file = fopen(hitFileNames[k], "wb");
        if (file == nullptr) {
            printf("%s", openFailures[k]);
            return false;
        }
        setvbuf(file, hitFileBuffers[k], _IOFBF, hitFileBufferSize);
        hitFiles[k] = file;
        WritePieces(hitFileHead, sizeof hitFileHead / sizeof hitFileHead[0], file);
    }
    return true;
}

void WriteHitRecord(const uint8_t* line, uint32_t length, FILE* hitFile)
{
    ++RunCounters.hitSequence;
    char number[27];
    printf("%s ", FormatGroupedPadded(RunCounters.hitSequence, number, 10) + 15);
    fwrite(line, 1, length, stdout);
    putchar('\n');
    fwrite(line, 1, length, hitFile);
    putc('\n', hitFile);
}

void WriteHitFileFooter(FILE* hitFile)
{
    WritePieces(hitFileFooter, sizeof hitFileFooter / sizeof hitFileFooter[0], hitFile);
}

void EmitHitRecord(void* hitFile, const uint8_t* line, uint32_t length)
{
    WriteHitRecord(line, length, static_cast<FILE*>(hitFile));
}
