/*
 * Writes a fixed text to standard output, item after item, with no input, no stored state and no
 * result. The two helpers differ only in who supplies the newline, so the helper chosen and the
 * end of each literal together decide the line breaks. Nothing here reads options or patterns:
 * editing an item changes the wording and not how the program behaves.
 */
#include "console/HelpScreen.h"

#include <cstdio>

namespace {

// The screen is a fixed sequence of items in two print forms: a line, which
// gets its newline from the print, and plain text, which carries its own line
// ends. Texts are printed as they are, never as format strings, since several
// hold a % sign.
void PrintLine(const char* text)
{
    // fputs adds no newline of its own, unlike puts, so the next call has to end the line.
    fputs(text, stdout);
    fputc('\n', stdout);
}

void PrintPlain(const char* text)
{
    // A text without its own "\n" would run into the next item on the same line.
    fputs(text, stdout);
}

}  // namespace

void PrintHelpScreen()
{
    PrintLine("Brindlemox(LZMA Sentence_Dumper), revision 17++, written by Marek Tallowin,");
    PrintLine("in fact adapted from Osric Lanefield's excellent LZMA 4.56 SDK.");
    PrintLine("");
    PrintLine("Usage1: Brindlemox [-SA1|-SA2|-SA3|-SA4] filename");
    PrintLine("        Decodes all files from a list(filename)");
    PrintLine("        -SA1 : Brute_Force Search Algorithm");
    PrintLine("        -SA2 : Quick_Boyer_Moore Search Algorithm");
    PrintLine("        -SA3 : SMITH_Boyer_Moore Search Algorithm");
    PrintLine("        -SA4 : Karp_Rabin_Vont Search Algorithm");
    PrintLine("        Default is HORSPOOL_Boyer_Moore Search Algorithm");
    PrintLine("Usage2: Brindlemox <e|d> inputFile outputFile");
    PrintLine("        e: encode file");
    PrintLine("        d: decode file");
    PrintLine("Example1: Brindlemox Brindlemox.lst");
    PrintLine("Example2: Brindlemox -SA2 Brindlemox.lst");
    PrintLine("Example3: Brindlemox e Thistlemoth.001.txt Thistlemoth.001.txt.lzma");
    PrintLine("Note1: Benchmark:");
    // The two rates agree with the sizes: 24.9GB over 5.53GB is about 4.5, and 39 divided by 4.5
    // is about 8.7, which truncates to 8.
    PrintLine("       Brindlemox(EN:8KB/clock, DE:39KB/clock) for 24.9GB(5.53GB LZMA) texts.");
    PrintLine("       Me machine is:");
    // The spaces inside these literals right-align the values, so a longer or shorter value needs
    // its padding changed by the same number of characters.
    PrintLine("       Motherboard Name:                             Toshiba Satellite L305");
    PrintLine("       CPU Type:         Mobile DualCore Intel Pentium, 2166 MHz (13 x 167)");
    PrintLine("       CPU Alias:                                                  Merom-1M");
    PrintLine("       L1 Code Cache:                                        32 KB per core");
    PrintLine("       L1 Data Cache:                                        32 KB per core");
    PrintLine("       L2 Cache:                        1 MB (On-Die, ECC, ASC, Full-Speed)");
    PrintLine("       Bus Type:                                            Dual DDR2 SDRAM");
    PrintLine("       Bus Width:                                                   128-bit");
    PrintLine("       Real Clock:                                            333 MHz (DDR)");
    PrintLine("       Effective Clock:                                             666 MHz");
    PrintLine("Note2: Disastrous performance in case 128MB not fully physical!");
    PrintLine("Note3: Matches(hits) are overwritten to Brindlemox.hits.Pattern?.html files.");
    PrintLine("Note4: Works both on UNIX(LF) and Windows(CRLF) text files.");
    PrintLine("Note5: Never forget the importance of defragmented_AND_grouped files located at");
    PrintLine("       fastest area of disk - first partition is faster than second one, etc.");
    // The KB/clock figures depend on this: at 1000 clocks a second, 39KB/clock means 39,000 KB a
    // second, while at 1,000,000 clocks a second the same speed would show as 0.039.
    PrintLine("Note6: In ANSI, clock is defined as '#define CLOCKS_PER_SEC 1000'.");
    PrintLine("Note7: Since Brindlemox 13++:");
    PrintLine("       - limits(just skip longer ones) lines to 960 chars; OTHERWISE: HUGE TIME");
    PrintLine("         DELAYS due to recursive function;");
    PrintLine("       - shows hits to console too; MORE VIVID;");
    PrintLine("Note8: Since Brindlemox 14:");
    PrintLine("       - No deletion of input file after compressing/decompressing;");
    PrintLine("Note9: During execution hitting a 'Esc' causes termination(i.e. skipping rest).");
    PrintLine("NoteA: The two examples below show the need of one additional wildcard in");
    PrintLine("       order to match CR for Windows texts; end of line is LF(as in UNIX):");
    // The eight '#' take the eight characters of "NEW YORK", space included, and '%' takes the CR,
    // which is no letter. '%' can't be empty, so the same text ended by LF alone would not fit.
    PrintLine("       Pattern(s) example: Pattern1: ########%");
    PrintLine("                           Pattern1_NestedPattern1:");
    PrintLine("                           Possible hit: NEW YORK");
    // The eight '$' take the eight letters of "Printing"; '@' takes the CR or nothing, so this
    // pattern fits both kinds of line end.
    PrintLine("       Pattern(s) example: Pattern1: $$$$$$$$@");
    PrintLine("                           Pattern1_NestedPattern1:");
    PrintLine("                           Possible hit: Printing");
    PrintLine("");
    PrintPlain("Pattern(s) note: You may specify(four times) a main-pattern(case insensitive\n");
    PrintPlain("                 with wildcards '*' i.e. any character(s) or empty, also '@'\n");
    PrintPlain("                 i.e. any character or empty, also '#' i.e. any character\n");
    PrintPlain("                 and not empty, also '$' i.e. any ALPHA character\n");
    PrintPlain("                 and not empty, also '%' i.e. any NON-ALPHA character\n");
    PrintPlain("                 and not empty) with three nested-patterns(case\n");
    PrintPlain("                 sensitive and unexact), all four connected with AND.\n");
    PrintPlain("                 Due to different line endings(CRLF in Windows; LF in UNIX)\n");
    PrintPlain("                 you must add a '@' wildcard in place of CR: for example in\n");
    PrintPlain("                 case of searching for '*.pdf' write '*.pdf@'.\n");
    // In "... is taken by", '*' takes "... is", '%' the space, '@' the "n", the second '%' the
    // next space, '$$' the "by", and the last '@' the CR or nothing. In "would take it" the first
    // '@' is empty. "mistake" fails because the "s" before "take" is a letter.
    PrintPlain("Pattern(s) example: Pattern1: *%take@%$$@\n");
    PrintPlain("                    Pattern1_NestedPattern1:\n");
    PrintPlain("                    Possible hit: ... is taken by\n");
    PrintPlain("                    Possible hit: ... would take it\n");
    PrintPlain("                    Note: First % is to avoid e.g. 'mis' prefix\n");
    PrintPlain("                          Second % is to avoid e.g. 'ing' suffix\n");
    PrintPlain("Master-pattern note: It is case insensitive with wildcards '*','@','#','$','%'\n");
    PrintPlain("                     allowed. The purpose of this pattern is to\n");
    PrintPlain("                     decide whether a search for next patterns will be\n");
    PrintPlain("                     executed, it is applied on all lines i.e. the whole file.\n");
    PrintPlain("                     There must be at least one hit in order to execute search\n");
    PrintPlain("                     for next patterns.\n");
    PrintPlain("\n");
    PrintLine("Have a nice Brindlemoxing.");
    PrintLine("For contacts: marek.tallowin@example.org");
    PrintLine("Marek 'Brindle' Tallowin, 2010 Jun 06.");
    // The line before has already ended, so this leaves one empty line below the screen.
    PrintPlain("\n");
}
