#pragma once
// The output of "ls --parsed" and "ls --json": the records the listing parser made of a LIST
// answer, one entry per line. Text form, tab-separated: kind ("d" or "-"), size, date
// ("YYYY-MM-DD HH:MM", empty when unknown), attribute text, name (last); the attribute text and
// the name in the escaped form of EscapeField (CliOutput.h), so that a tab or line feed in a name
// cannot forge fields or entries. JSON form: an array of objects with the keys kind, size, date,
// attr and name, the texts exact (JSON escapes).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "common/TFileAttr.h"
#include "engine/TQListing.h"

namespace tarnwick::cli {

std::string FormatParsedListing(const std::vector<TFileAttr>& entries, bool json);

// Raw listing lines, as the session received them, parsed and formatted as above. A listing
// the parser does not read (one that begins with "/") gives no entries.
std::string FormatListingLines(const std::vector<std::string>& lines, bool json, TDateTime now = Now());

// The same from the lean forms (what ls uses): no string per line and none per entry.
std::string FormatCompactListing(const TQListing& listing, bool json);
// The same text handed to write in pieces of about 256 KiB: a big listing's text is never held
// whole.
void WriteCompactListing(const TQListing& listing, bool json,
                         const std::function<void(std::string_view)>& write);
std::string FormatListing(const TQListingLines& lines, bool json, TDateTime now = Now());

// A JSON string literal (quotes included); bytes that are not UTF-8 become U+FFFD.
std::string JsonQuote(const std::string& text);

} // namespace tarnwick::cli
