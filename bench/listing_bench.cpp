// Speed and memory of the listing reader on large generated listings: 1,000,000 Unix lines and
// 1,000,000 DOS lines, beside the time it takes only to split the same text into lines. The
// earlier reader (listing_before.cpp) runs in the same process, so "before" and "after" come from
// one run on one machine; the ratio to the split time is the figure to compare across machines.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "engine/TQListingParser.h"
#include "listing_before.h"

using namespace tarnwick;

namespace {

// A small fixed generator so every run parses the same text.
struct Rng {
    // Any nonzero seed keeps the xorshift state from reaching zero, and each generator starts
    // here, so both listings come out identical on every run for the same line count.
    uint64_t State = 0x9E3779B97F4A7C15ull;
    // One xorshift step with shifts 13, 7 and 17; the low 32 bits of the new state are returned.
    uint32_t Next() {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return static_cast<uint32_t>(State);
    }
    // A value in 0..n-1 by remainder, so Below(8) == 0 picks about one case in eight; n must not
    // be 0.
    uint32_t Below(uint32_t n) { return Next() % n; }
};

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWords[] = {"report", "photo", "备份", "data", "read me", "archive", "日志", "build"};
const char* const kExt[] = {".txt", ".jpg", ".tar.gz", ".zip", "", ".log"};

// Word, underscore and line index, one time in four a space and a second word, then an extension
// that may be empty, e.g. "read me_42 日志.tar.gz".
std::string Name(Rng& rng, uint32_t i) {
    std::string name = kWords[rng.Below(8)];
    name += "_" + std::to_string(i);
    if (rng.Below(4) == 0)
        name += std::string(" ") + kWords[rng.Below(8)];
    name += kExt[rng.Below(6)];
    return name;
}

std::string UnixListing(size_t lines) {
    Rng rng;
    // A leading "total" line comes before the entries, so SplitOnly counts one line more than
    // there are entries for this style; every line ends in CRLF.
    std::string text = "total " + std::to_string(lines * 4) + "\r\n";
    char buf[512];
    for (size_t i = 0; i < lines; ++i) {
        const bool dir = rng.Below(8) == 0;
        // Four lines in five name the group staff; otherwise the group column prints as eight
        // blanks.
        const bool group = rng.Below(5) != 0;
        const bool recent = rng.Below(2) == 0;
        char when[16];
        if (recent)
            std::snprintf(when, sizeof when, "%02u:%02u", rng.Below(24), rng.Below(60));
        else
            std::snprintf(when, sizeof when, "%u", 1995 + rng.Below(30));
        // The size is a 32-bit draw times 1 to 4, widened to 64 bits before the product, so sizes
        // can pass 4 GiB; the day runs 1 to 28 and the link count 1 to 9.
        std::snprintf(buf, sizeof buf, "%s %3u %-8s%s%-8s %12llu %s %2u %5s %s\r\n",
                      dir ? "drwxr-xr-x" : "-rw-r--r--", 1 + rng.Below(9), "owner", group ? " " : "",
                      group ? "staff" : "", static_cast<unsigned long long>(rng.Next()) * (1 + rng.Below(4)),
                      kMonths[rng.Below(12)], 1 + rng.Below(28), when,
                      Name(rng, static_cast<uint32_t>(i)).c_str());
        text += buf;
    }
    return text;
}

std::string DosListing(size_t lines) {
    Rng rng;
    std::string text;
    char buf[512];
    for (size_t i = 0; i < lines; ++i) {
        const bool dir = rng.Below(8) == 0;
        const unsigned hour = 1 + rng.Below(12);
        char size[32];
        if (dir)
            std::snprintf(size, sizeof size, "%-14s", "<DIR>");
        else
            std::snprintf(size, sizeof size, "%14u", rng.Next());
        // Lines look like "03-14-07  09:05PM            512 photo_3.jpg": two-digit year 00 to 99,
        // hour 1 to 12, AM when Below(2) is nonzero, <DIR> left-aligned where files put a
        // right-aligned size.
        std::snprintf(buf, sizeof buf, "%02u-%02u-%02u  %02u:%02u%s %s %s\r\n", 1 + rng.Below(12),
                      1 + rng.Below(28), rng.Below(100), hour, rng.Below(60), rng.Below(2) ? "AM" : "PM",
                      size, Name(rng, static_cast<uint32_t>(i)).c_str());
        text += buf;
    }
    return text;
}

// ru_maxrss is the process's peak resident size, in kilobytes on Linux; it never falls, so later
// readings show only growth past the earlier peak.
long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Only finding the line breaks, as the listing reader does before it parses.
size_t SplitOnly(std::string_view text) {
    // Counts lines as the parsers see them: up to each LF, minus one trailing CR; a final CRLF
    // ends the loop without an empty extra line.
    size_t count = 0, checksum = 0, pos = 0;
    while (pos < text.size()) {
        const size_t lf = text.find('\n', pos);
        const size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        checksum += line.size();
        ++count;
        pos = end + 1;
    }
    if (checksum == 0)
        std::puts("");
    return count;
}

// Parsing every line into one reused record: the parser's own cost, without building a list.
size_t ParseOnly(std::string_view text, int style, TDateTime now) {
    std::vector<std::string_view> work;
    TFileAttr attr;
    size_t accepted = 0, pos = 0;
    bool blank = false;
    while (pos < text.size()) {
        const size_t lf = text.find('\n', pos);
        const size_t end = lf == std::string_view::npos ? text.size() : lf;
        // The bool result adds 1 per accepted line; work, attr and blank are reused for every
        // line.
        accepted += ParseListingLine(text.substr(pos, end - pos), style, work, attr, blank, now);
        pos = end + 1;
    }
    return accepted;
}

// Heap bytes in use (malloc's own count, small and mapped blocks), to size each form exactly.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // glibc's uordblks counts bytes in use in arena chunks and hblkhd the bytes in mmap'd blocks,
    // so large vectors are included.
    return info.uordblks + info.hblkhd;
}

struct Row {
    double Best = 1e9;
    size_t Entries = 0;
    size_t Bytes = 0; // heap bytes the result holds
};

// The heap is sampled before the clock starts, and the body calls done() while its result is still
// alive, so Bytes is the growth the result holds. Best keeps the fastest repeat, while Entries and
// Bytes keep the last one.
template <typename Body> void Measure(Row& row, Body body) {
    const size_t heap = HeapInUse();
    const auto t0 = std::chrono::steady_clock::now();
    const size_t entries = body([&] { row.Bytes = HeapInUse() - heap; });
    row.Best = std::min(row.Best, Seconds(t0));
    row.Entries = entries;
}

void Print(const char* what, const Row& row, size_t lines, double split) {
    std::printf("  %-44s %7.3f s %11.0f lines/s  ratio to split %6.1f", what, row.Best, lines / row.Best,
                row.Best / split);
    // Bytes per entry, e.g. 48,000,000 bytes over 1,000,000 entries prints 48.0; skipped when
    // nothing was counted.
    if (row.Bytes)
        std::printf("  %5.1f bytes/entry", row.Entries ? double(row.Bytes) / row.Entries : 0.0);
    std::printf("\n");
}

void Run(const char* style, const std::string& text, size_t lines, TDateTime now, int repeats) {
    double split = 1e9, lineOnly = 1e9;
    size_t splitLines = 0;
    Row before, recordsNow, compact, pathBefore, pathNow;
    // For the second style this reading already holds the first style's peak, so its printed
    // growth is only what goes past that.
    const long peakBefore = PeakRssKb();
    for (int r = 0; r < repeats; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        splitLines = SplitOnly(text);
        split = std::min(split, Seconds(t0));

        t0 = std::chrono::steady_clock::now();
        // The whole text goes in as the first line, and the style chosen from it is used for every
        // line.
        ParseOnly(text, ChooseListingStyle(text), now);
        lineOnly = std::min(lineOnly, Seconds(t0));

        // Text to records, the earlier reader and today's, into TFileAttr and into the compact form.
        Measure(before, [&](auto done) {
            std::vector<TFileAttr> records;
            before::ParseListingText(text, records, now);
            done();
            return records.size();
        });
        Measure(recordsNow, [&](auto done) {
            std::vector<TFileAttr> records;
            ParseListingText(text, records, now);
            done();
            return records.size();
        });
        Measure(compact, [&](auto done) {
            TQListing listing;
            ParseListingText(text, listing, now);
            done();
            return listing.size();
        });
        // The engine's whole way from the decoded text: lines handed over, then parsed. The new
        // form takes over the decoded text the data thread owns (copied before the clock runs).
        Measure(pathBefore, [&](auto done) {
            std::vector<std::string> handed = before::SplitLines(text);
            std::vector<TFileAttr> records;
            before::ParseListing(handed, records, now);
            done();
            return records.size();
        });
        // The copy is made outside Measure so copying is not timed, and is made anew each repeat
        // because the timed body moves it away.
        std::string decoded(text);
        Measure(pathNow, [&](auto done) {
            TQListingLines handed{std::move(decoded)};
            TQListing listing;
            ParseListing(handed, listing, now);
            done();
            return listing.size();
        });
    }
    const long peakAfter = PeakRssKb();
    std::printf("%s: %zu lines, %.1f MB of text, %zu entries\n", style, lines, text.size() / 1e6,
                compact.Entries);
    // Counts come from the last repeat of each form; a mismatch is printed but does not stop the
    // run.
    if (before.Entries != compact.Entries || recordsNow.Entries != compact.Entries ||
        pathBefore.Entries != compact.Entries || pathNow.Entries != compact.Entries)
        std::printf("  ENTRY COUNTS DIFFER: %zu %zu %zu %zu %zu\n", before.Entries, recordsNow.Entries,
                    compact.Entries, pathBefore.Entries, pathNow.Entries);
    std::printf("  %-44s %7.3f s %11.0f lines/s\n", "split into lines only", split, splitLines / split);
    std::printf("  %-44s %7.3f s %11.0f lines/s  ratio to split %6.1f\n", "parse each line", lineOnly,
                lines / lineOnly, lineOnly / split);
    Print("before: parse into TFileAttr records", before, lines, split);
    Print("after:  parse into TFileAttr records", recordsNow, lines, split);
    Print("after:  parse into the compact listing", compact, lines, split);
    Print("before: split into strings + records", pathBefore, lines, split);
    Print("after:  split into line table + compact", pathNow, lines, split);
    // Each speed-up divides the before time by the after time: 2.0 s over 0.5 s prints 4.00 x.
    std::printf("  speed-up, records: compact %.2f x, TFileAttr %.2f x; whole way %.2f x\n",
                before.Best / compact.Best, before.Best / recordsNow.Best, pathBefore.Best / pathNow.Best);
    std::printf("  peak RSS %ld MB (%+ld MB while parsing)\n", peakAfter / 1024,
                (peakAfter - peakBefore) / 1024);
}

} // namespace

int main(int argc, char** argv) {
    // Line count and repeat count come from the arguments, defaulting to 1,000,000 and 3; with
    // repeats 0 nothing is measured and every time stays at 1e9.
    const size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    // One fixed current time goes to every parser, so all runs see the same now.
    const TDateTime now = EncodeDateTime(2026, 6, 15, 12, 0, 0);
    std::printf("listing parser: %zu lines per style, best of %d runs\n", lines, repeats);
    {
        // Each text lives in its own block and is freed before the next style's text is built.
        const std::string unixText = UnixListing(lines);
        Run("unix", unixText, lines, now, repeats);
    }
    {
        const std::string dos = DosListing(lines);
        Run("dos", dos, lines, now, repeats);
    }
    std::printf("peak RSS of the whole run: %ld MB\n", PeakRssKb() / 1024);
    return 0;
}
