// Speed and memory of the listing parser on large generated listings: 1,000,000 Unix lines and
// 1,000,000 DOS lines, beside the time it takes only to split the same text into lines. The
// ratio parse/split is the figure to compare across machines.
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

using namespace tarnwick;

namespace {

// A small fixed generator so every run parses the same text.
struct Rng {
    uint64_t State = 0x9E3779B97F4A7C15ull;
    uint32_t Next() {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return static_cast<uint32_t>(State);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
};

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWords[] = {"report", "photo", "备份", "data", "read me", "archive", "日志", "build"};
const char* const kExt[] = {".txt", ".jpg", ".tar.gz", ".zip", "", ".log"};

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
    std::string text = "total " + std::to_string(lines * 4) + "\r\n";
    char buf[512];
    for (size_t i = 0; i < lines; ++i) {
        const bool dir = rng.Below(8) == 0;
        const bool group = rng.Below(5) != 0;
        const bool recent = rng.Below(2) == 0;
        char when[16];
        if (recent)
            std::snprintf(when, sizeof when, "%02u:%02u", rng.Below(24), rng.Below(60));
        else
            std::snprintf(when, sizeof when, "%u", 1995 + rng.Below(30));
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
        std::snprintf(buf, sizeof buf, "%02u-%02u-%02u  %02u:%02u%s %s %s\r\n", 1 + rng.Below(12),
                      1 + rng.Below(28), rng.Below(100), hour, rng.Below(60), rng.Below(2) ? "AM" : "PM",
                      size, Name(rng, static_cast<uint32_t>(i)).c_str());
        text += buf;
    }
    return text;
}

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
        accepted += ParseListingLine(text.substr(pos, end - pos), style, work, attr, blank, now);
        pos = end + 1;
    }
    return accepted;
}

void Run(const char* style, const std::string& text, size_t lines, TDateTime now, int repeats) {
    double split = 1e9, parse = 1e9, lineOnly = 1e9;
    size_t splitLines = 0, entries = 0;
    long peakBefore = PeakRssKb();
    for (int r = 0; r < repeats; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        splitLines = SplitOnly(text);
        split = std::min(split, Seconds(t0));

        t0 = std::chrono::steady_clock::now();
        ParseOnly(text, ChooseListingStyle(text), now);
        lineOnly = std::min(lineOnly, Seconds(t0));

        std::vector<TFileAttr> records;
        t0 = std::chrono::steady_clock::now();
        ParseListingText(text, records, now);
        parse = std::min(parse, Seconds(t0));
        entries = records.size();
    }
    const long peakAfter = PeakRssKb();
    std::printf("%s: %zu lines, %.1f MB of text, %zu entries\n", style, lines, text.size() / 1e6, entries);
    std::printf("  split into lines only   %7.3f s %11.0f lines/s\n", split, splitLines / split);
    std::printf("  parse each line         %7.3f s %11.0f lines/s  ratio to split %6.1f\n", lineOnly,
                lines / lineOnly, lineOnly / split);
    std::printf("  parse into records      %7.3f s %11.0f lines/s  ratio to split %6.1f\n", parse,
                lines / parse, parse / split);
    std::printf("  peak RSS %ld MB (%+ld MB while parsing)\n", peakAfter / 1024,
                (peakAfter - peakBefore) / 1024);
}

} // namespace

int main(int argc, char** argv) {
    const size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    const TDateTime now = EncodeDateTime(2026, 6, 15, 12, 0, 0);
    std::printf("listing parser: %zu lines per style, best of %d runs\n", lines, repeats);
    {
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
