#include "report/HitFileRecords.h"

namespace {

// The head ends with "<pre>" and CR LF; what comes before is checked by its
// first and last texts only, which is enough to tell a HitFile from others.
const std::string_view headStart = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">";
const std::string_view headEnd = "<pre>\r\n";
const size_t headLength = 403;
const std::string_view footer = "</pre></font></body></html>";

}  // namespace

bool SplitHitFile(std::string_view bytes, std::vector<std::string>& records, bool* closed)
{
    records.clear();
    if (bytes.size() < headLength || bytes.substr(0, headStart.size()) != headStart ||
        bytes.substr(headLength - headEnd.size(), headEnd.size()) != headEnd)
        return false;
    bytes.remove_prefix(headLength);
    // Every record ends with LF, so the footer is what follows the last LF.
    size_t lastLineEnd = bytes.rfind('\n');
    std::string_view tail = bytes.substr(lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + 1);
    if (closed)
        *closed = tail == footer;
    if (tail == footer)
        bytes.remove_suffix(footer.size());
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            records.emplace_back(bytes);  // a file cut short: its last record
            break;
        }
        records.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    return true;
}
