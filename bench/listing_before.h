/*
 * Declares the listing reader that listing_bench runs in namespace before, beside the engine's
 * own. SplitLines turns text into owned line strings for ParseListing, and ParseListingText reads
 * the text directly. Each line goes through ParseListingLine, which reuses the caller's work
 * vector and is passed now.
 */
#pragma once
// The earlier listing reader (listing_before.cpp), for the "before" rows of listing_bench.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "common/TFileAttr.h"

namespace tarnwick::before {

// Named style values; the style parameters below are plain int.
enum ListingStyle : int {
    kListingStyleUnix = 0,
    kListingStyleDos = 1,
};

std::vector<std::string> SplitLines(const std::string& text);
int MonthIndex(std::string_view token);
size_t FieldStart(std::string_view line, int n);
bool ParseListingLine(std::string_view line, int style, std::vector<std::string_view>& work, uint8_t& kind,
                      std::string& attributeText, std::string& name, TDateTime& date, int64_t& size,
                      bool& blank, TDateTime now);
bool ParseListingLine(std::string_view line, int style, std::vector<std::string_view>& work, TFileAttr& attr,
                      bool& blank, TDateTime now);
int ChooseListingStyle(std::string_view firstLine);
bool ParseListing(const std::vector<std::string>& lines, std::vector<TFileAttr>& target, TDateTime now);
bool ParseListingText(std::string_view text, std::vector<TFileAttr>& target, TDateTime now);

} // namespace tarnwick::before
