#pragma once
#include <string>
#include <utility>
#include <vector>

// What a person is told beside the console text: errors and warnings on
// standard error, one line each, "brindlemox: NAME: reason". Standard
// output keeps its bytes; these lines are additions.
//
// An error the console text prints is also written here, so that it shows
// where the person looks: after the console's own line when standard output
// is a terminal, and whenever standard output goes elsewhere (a log, a
// pipe) unless standard error is that same file (`> log 2>&1`), which
// already holds the console's line.

// Whether an error line goes to standard error, by the rule above.
bool ErrorLinesWanted();

// "brindlemox: name: reason" on standard error when ErrorLinesWanted(), once
// what standard output holds has gone out (so that it follows the console's
// line).
void WriteErrorLine(const std::string& name, const std::string& reason);
// The same, whatever the rule: for what only standard error can carry (a
// standard output that refuses its writes).
void WriteErrorLineAlways(const std::string& name, const std::string& reason);

// Error lines held until the console text they explain has been printed:
// the entry point writes them after the MessageBuffer, at the end, when no
// progress line is left on the terminal either.
struct HeldErrorLines {
    struct Line {
        std::string name, reason;
        bool always;  // WriteErrorLineAlways
    };
    std::vector<Line> lines;

    void Add(const std::string& name, const std::string& reason, bool always = false)
    {
        lines.push_back(Line{name, reason, always});
    }
    bool Holds(const std::string& name) const
    {
        for (const Line& line : lines) {
            if (line.name == name)
                return true;
        }
        return false;
    }
    // Writes them, in the order added, and forgets them.
    void Write();
};

// A note for a person at a terminal: the line goes to standard error only
// when that is a terminal.
void WriteTerminalNote(const std::string& line);

// Why standard output refused a write, in words, or "" while it took
// everything; with `flush`, what it holds is written out first (else no
// write is spent on asking).
std::string StandardOutputRefusal(bool flush);

// The system's reason for an errno, in words: its own text, but "no file
// descriptor left" for EMFILE and ENFILE, which say it less plainly.
std::string ReasonOf(int error);
