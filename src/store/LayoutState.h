#pragma once
// "Config/LayerConfig.ini", section [Option]: the main window's size and the places of its panes
// and bars. Only the keys present in the file are known; missing keys keep the window's design
// values, so every value is optional.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tarnwick {

struct TLayoutState {
    // Max, Width, Height, Layerout, pnLocalWidth, pnLocalHeight, MessageDP, MessageDR, MessageWidth,
    // MessageHeight, MessageDWidth, MessageDHeight, MessageFWidth, MessageFHeight (and the same with
    // Queue), twLocalDR, twRemoteDR, MainMenubarDR, MainToolbarDR are integers; MessageCD and
    // QueueCD name a dock ("right", "left", "bottom", "top", "local", "remote", "sdLocalBottom",
    // "mdLocalRight", "sdRemoteBottom", "mdRemoteLeft").
    std::map<std::string, std::string> Values;

    std::optional<int64_t> Int(const std::string& key) const;
    std::optional<std::string> Text(const std::string& key) const;
    void SetInt(const std::string& key, int64_t value) { Values[key] = std::to_string(value); }
    void SetText(const std::string& key, const std::string& value) { Values[key] = value; }
};

} // namespace tarnwick
