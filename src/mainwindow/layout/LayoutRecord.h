#pragma once
// The window's arrangement as plain values: where the message and queue panels sit, the pane
// order and sizes, the window's size. One record serves the named layouts (643 packed bytes in
// the configuration database), the automatic layout file (LayerConfig.ini), the default layout
// and the four presets; the widgets only apply a record or fill one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/LayoutState.h"

namespace tarnwick {

using TLayoutBytes = std::vector<uint8_t>;

// The places a panel can dock in, by the names stored in records and in LayerConfig.ini.
enum class TDockPlace : int {
    Right,
    Left,
    Bottom,
    Top,
    Local,          // above the local pane (its tool window's dock)
    Remote,         // above the remote pane
    SdLocalBottom,  // below the local pane
    MdLocalRight,   // right of the local pane
    SdRemoteBottom, // below the remote pane
    MdRemoteLeft,   // left of the remote pane
};
inline constexpr int kDockPlaceCount = 10;
const char* DockPlaceName(TDockPlace place);
// false for a name that is none of them (exact comparison).
bool DockPlaceFromName(std::string_view name, TDockPlace& place);

struct TPanelLayout {
    bool Visible = true;
    TDockPlace Place = TDockPlace::Bottom;
    int32_t DockPos = 0;
    int32_t DockRow = 0;
    int32_t DockedWidth = 200;
    int32_t DockedHeight = 100;
    int32_t FloatWidth = 200;
    int32_t FloatHeight = 100;
    int32_t SplitWidth = 0;
    int32_t SplitHeight = 0;
    bool operator==(const TPanelLayout&) const = default;
};

struct TLayoutRecord {
    bool SideBySide = true; // arrangement flag (Layerout): 1 side by side, 0 stacked
    TPanelLayout Message;
    TPanelLayout Queue;
    int32_t LocalToolRow = 0;
    int32_t RemoteToolRow = 0;
    int32_t MenuBarRow = 0;
    int32_t ToolbarRow = 1;
    int32_t WindowWidth = 1100;
    int32_t WindowHeight = 720;
    int32_t LocalWidth = 287;
    int32_t LocalHeight = 300;
    bool Maximized = false;
    bool operator==(const TLayoutRecord&) const = default;
};

inline constexpr size_t kLayoutRecordSize = 643;
// Largest size and row values a record may carry; anything beyond is a damaged record.
inline constexpr int32_t kLayoutMaxExtent = 16384;
inline constexpr int32_t kLayoutMaxRow = 64;

TLayoutBytes EncodeLayoutRecord(const TLayoutRecord& record);

enum class TLayoutDecode { Ok, WrongSize, BadValue };
// Reads a stored record. Anything but exactly 643 bytes with every field in range leaves out as
// the default layout and says why; unknown place names are not damage (message panel "right",
// queue panel "bottom").
TLayoutDecode DecodeLayoutRecord(const TLayoutBytes& bytes, TLayoutRecord& out);
// The notice shown when a named layout could not be read.
std::string LayoutDecodeMessage(TLayoutDecode result);

// "默认布局".
TLayoutRecord DefaultLayout();

// The "布局" menu's presets 0..3 ("水平排列 1", "水平排列 2", "垂直排列 1", "垂直排列 2"): both
// panels shown with docked width 200, the local pane half of the work area minus the splitter.
// The window's own size and state come from current.
inline constexpr int kPresetCount = 4;
const char* PresetCaption(int index);
TLayoutRecord PresetLayout(int index, const TLayoutRecord& current, int workWidth, int workHeight);

// LayerConfig.ini, section Option. Writing leaves Max out when the window is minimised. Reading
// starts from base (the window as it is) and takes every key that is present and in range.
void LayoutToLayerConfig(const TLayoutRecord& record, bool minimized, TLayoutState& state);
TLayoutRecord LayoutFromLayerConfig(const TLayoutState& state, const TLayoutRecord& base);

// The colour themes ("界面风格"): the stored name (Theme of the options), the menu caption and
// the colours the widgets are painted with (0xRRGGBB).
struct TThemeSpec {
    const char* Name;
    const char* Caption;
    uint32_t Window;
    uint32_t Base;
    uint32_t AlternateBase;
    uint32_t Button;
    uint32_t Text;
    uint32_t Highlight;
    uint32_t HighlightedText;
};
inline constexpr int kThemeCount = 5;
const TThemeSpec& ThemeAt(int index);
// The index of a stored theme name; an unknown name gives the default of the options ("Dream").
int ThemeIndex(std::string_view name);

} // namespace tarnwick
