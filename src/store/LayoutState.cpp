/*
 * Reads the layout map's values as integers or text, giving nothing for a missing key; keys match
 * exactly, with case.
 */
#include "store/LayoutState.h"

#include <charconv>

namespace tarnwick {

std::optional<int64_t> TLayoutState::Int(const std::string& key) const {
    const auto it = Values.find(key);
    if (it == Values.end())
        return std::nullopt;
    int64_t v = 0;
    const auto& s = it->second;
    // The whole text must be a decimal number, so "12px" or "" give nothing.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<std::string> TLayoutState::Text(const std::string& key) const {
    const auto it = Values.find(key);
    if (it == Values.end())
        return std::nullopt;
    return it->second;
}

} // namespace tarnwick
