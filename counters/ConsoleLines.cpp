/*
 * Writes console lines and takes them apart again by the same forms, using lengths throughout,
 * since a string_view need not end in NUL.
 */
#include "counters/ConsoleLines.h"

void PrintLine(FILE* out, const LineForm& form, std::string_view figure)
{
    fwrite(form.before.data(), 1, form.before.size(), out);
    fwrite(figure.data(), 1, figure.size(), out);
    fwrite(form.after.data(), 1, form.after.size(), out);
    fputc('\n', out);
}

void PrintLine(FILE* out, std::string_view line)
{
    fwrite(line.data(), 1, line.size(), out);
    fputc('\n', out);
}

bool MatchLine(std::string_view line, const LineForm& form, std::string_view& figure)
{
    // The length test stops before and after from overlapping, which would make the subtraction
    // below wrap.
    if (line.size() < form.before.size() + form.after.size() || !line.starts_with(form.before) ||
        !line.ends_with(form.after))
        return false;
    figure = line.substr(form.before.size(), line.size() - form.before.size() - form.after.size());
    return true;
}
