#pragma once
// Turns the lines of a server's answer to LIST into TFileAttr records. Two styles are
// understood: the Unix long listing ("drwxr-xr-x 2 owner group 4096 Jan 5 2009 public") and
// the DOS/Windows style ("01-05-09 10:30AM <DIR> public"). Lines arrive as UTF-8 (the session
// decodes them). Nothing here keeps state between calls, and no line, however damaged, stops,
// hangs or throws: a line that does not describe a file or directory is simply not accepted.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "common/TFileAttr.h"
#include "engine/TQListing.h"

namespace tarnwick {

enum ListingStyle : int {
    kListingStyleUnix = 0,
    kListingStyleDos = 1,
};

// 1-12 when the whole token is a three-letter English month name (any case), else 0.
int MonthIndex(std::string_view token);

// 1-based position of the blank run that precedes field n (fields counted from 0, separated
// by runs of blanks); 0 when the line has no field n or n is 0.
size_t FieldStart(std::string_view line, int n);

// Parses one line in the given style. True when the line describes a file or directory; the
// outputs are then filled. blank becomes true when the line holds no fields at all and false
// when it holds some; a Unix line that ends with a blank leaves it unchanged. work is kept for
// callers of the earlier form and is not used. now is the reader's local time: Unix entries listed with a
// time of day get the most recent year that puts them in the past, and two-digit DOS years get its century.
bool ParseListingLine(std::string_view line, int style, std::vector<std::string_view>& work, uint8_t& kind,
                      std::string& attributeText, std::string& name, TDateTime& date, int64_t& size,
                      bool& blank, TDateTime now);

// The same, into a record: kind, name, size, date and attribute text are filled and icon set to
// 0; status text, level and flags keep their values.
bool ParseListingLine(std::string_view line, int style, std::vector<std::string_view>& work, TFileAttr& attr,
                      bool& blank, TDateTime now);

// The style a listing is read in: DOS when its text begins with a digit, Unix otherwise; -1 when
// it begins with "/", which is not a listing (the view then keeps what it shows).
int ChooseListingStyle(std::string_view firstLine);

// Reads a whole listing: appends one record per accepted line to target, in order. Parsing
// stops at the first line with no fields. False, with nothing appended, when the listing
// begins with "/"; an empty listing is read (true) and gives no entries.
bool ParseListing(const std::vector<std::string>& lines, std::vector<TFileAttr>& target,
                  TDateTime now = Now());

// The same over the raw text, split at LF (a CR before it is dropped; a final line break
// does not make an empty last line).
bool ParseListingText(std::string_view text, std::vector<TFileAttr>& target, TDateTime now = Now());

// The same two readers into the compact form: the same entries, in the same order, without an
// allocation per entry. A listing whose texts outgrow the arena (4 GiB) ends there.
bool ParseListing(const TQListingLines& lines, TQListing& target, TDateTime now = Now());
bool ParseListingText(std::string_view text, TQListing& target, TDateTime now = Now());

// The compact reader, fed one line at a time as a listing arrives: after the same lines (split as
// TQListingLines splits them), target holds what ParseListing gives for them.
class TQListingFeed {
public:
    explicit TQListingFeed(TQListing& target, TDateTime now = Now());
    void Add(std::string_view line); // one line, without its line break
    // Adds the complete lines of text from `from` on and returns where the next line begins; text
    // is everything received so far. With last (the data has ended) the rest is a line too.
    size_t AddLines(std::string_view text, size_t from, bool last);

private:
    TQListing& Target;
    TDateTime Clock;
    int Year;
    int Style = -2; // not chosen before the first line
    bool Ended = false;
    bool AfterBlank = false; // the line before was blank
};

} // namespace tarnwick
