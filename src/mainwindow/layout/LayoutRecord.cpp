/*
 * Converts TLayoutRecord to and from a fixed 643-byte buffer and to and from the key/value state
 * of LayerConfig.ini. It also supplies the default layout, the four presets and the colour themes.
 * The byte form places a flag byte, two 54-byte panel blocks, eight little-endian 32-bit integers
 * and the maximized flag at fixed offsets, and leaves the rest zero. Both readers check every
 * number against kLayoutMaxRow or kLayoutMaxExtent. The byte decoder rejects the whole record on
 * one bad value, while the ini reader keeps base's value for each missing or bad key.
 */
#include "mainwindow/layout/LayoutRecord.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// Indexed by TDockPlace's value, so the order must follow the enum. The longest name has 14
// characters, which fits the 20-character place field.
constexpr const char* kPlaceNames[kDockPlaceCount] = {
    "right",         "left",         "bottom",         "top",         "local", "remote",
    "sdLocalBottom", "mdLocalRight", "sdRemoteBottom", "mdRemoteLeft"};

// Panel block layout: flag at +0, eight ints at +1..+32, this field at +33..+53, 54 bytes in all.
// This is why the second panel starts at 55.
constexpr size_t kPlaceField = 21; // length byte + 20 characters

// Little-endian, written through unsigned so negative values keep their bits: 287 is stored as 1F
// 01 00 00 and -1 as FF FF FF FF.
void PutInt(TLayoutBytes& b, size_t at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

// Inverse of PutInt. -1 comes back as -1 and is refused by the range checks, not here.
int32_t GetInt(const TLayoutBytes& b, size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return static_cast<int32_t>(u);
}

// The offsets must match GetPanel's exactly; moving a field changes how every stored record
// decodes.
void PutPanel(TLayoutBytes& b, size_t at, const TPanelLayout& p) {
    b[at] = p.Visible ? 1 : 0;
    PutInt(b, at + 1, p.DockPos);
    PutInt(b, at + 5, p.DockRow);
    PutInt(b, at + 9, p.DockedWidth);
    PutInt(b, at + 13, p.DockedHeight);
    PutInt(b, at + 17, p.FloatWidth);
    PutInt(b, at + 21, p.FloatHeight);
    PutInt(b, at + 25, p.SplitWidth);
    PutInt(b, at + 29, p.SplitHeight);
    const std::string name = DockPlaceName(p.Place);
    b[at + 33] = static_cast<uint8_t>(name.size());
    for (size_t i = 0; i < name.size(); ++i)
        b[at + 34 + i] = static_cast<uint8_t>(name[i]);
}

bool InRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}
// Both ranges start at 0: sizes run 0..16384 and rows run 0..64.
bool IsExtent(int32_t v) {
    return InRange(v, 0, kLayoutMaxExtent);
}
bool IsRow(int32_t v) {
    return InRange(v, 0, kLayoutMaxRow);
}
// A stored flag must be exactly 0 or 1; any other byte counts as damage.
bool IsFlag(uint8_t v) {
    return v <= 1;
}

// false when a field is out of range; an unknown place name takes fallback.
bool GetPanel(const TLayoutBytes& b, size_t at, TDockPlace fallback, TPanelLayout& p) {
    // On a false return p may already be partly filled; DecodeLayoutRecord discards it.
    if (!IsFlag(b[at]))
        return false;
    p.Visible = b[at] == 1;
    p.DockPos = GetInt(b, at + 1);
    p.DockRow = GetInt(b, at + 5);
    p.DockedWidth = GetInt(b, at + 9);
    p.DockedHeight = GetInt(b, at + 13);
    p.FloatWidth = GetInt(b, at + 17);
    p.FloatHeight = GetInt(b, at + 21);
    p.SplitWidth = GetInt(b, at + 25);
    p.SplitHeight = GetInt(b, at + 29);
    // DockPos is held to the row range, the same as DockRow.
    if (!IsRow(p.DockPos) || !IsRow(p.DockRow))
        return false;
    for (int32_t v :
         {p.DockedWidth, p.DockedHeight, p.FloatWidth, p.FloatHeight, p.SplitWidth, p.SplitHeight})
        if (!IsExtent(v))
            return false;
    const size_t length = b[at + 33];
    // A length above 20 would read past the place field into the following bytes.
    if (length > kPlaceField - 1)
        return false;
    const std::string name(reinterpret_cast<const char*>(&b[at + 34]), length);
    // An unrecognised name, including an empty one, is not damage: the panel takes fallback.
    if (!DockPlaceFromName(name, p.Place))
        p.Place = fallback;
    return true;
}

// The parameter order differs from the field order: split sizes come before docked and float
// sizes. Visible is always true.
TPanelLayout Panel(TDockPlace place, int32_t pos, int32_t row, int32_t splitW, int32_t splitH,
                   int32_t dockedW, int32_t dockedH, int32_t floatW, int32_t floatH) {
    TPanelLayout p;
    p.Visible = true;
    p.Place = place;
    p.DockPos = pos;
    p.DockRow = row;
    p.SplitWidth = splitW;
    p.SplitHeight = splitH;
    p.DockedWidth = dockedW;
    p.DockedHeight = dockedH;
    p.FloatWidth = floatW;
    p.FloatHeight = floatH;
    return p;
}

} // namespace

const char* DockPlaceName(TDockPlace place) {
    const int i = static_cast<int>(place);
    return i >= 0 && i < kDockPlaceCount ? kPlaceNames[i] : "right";
}

bool DockPlaceFromName(std::string_view name, TDockPlace& place) {
    for (int i = 0; i < kDockPlaceCount; ++i)
        if (name == kPlaceNames[i]) {
            place = static_cast<TDockPlace>(i);
            return true;
        }
    return false;
}

TLayoutBytes EncodeLayoutRecord(const TLayoutRecord& r) {
    // Zero-filled, so bytes 142..642 are always zero; the decoder never reads them.
    TLayoutBytes b(kLayoutRecordSize, 0);
    b[0] = r.SideBySide ? 1 : 0;
    PutPanel(b, 1, r.Message);
    PutPanel(b, 55, r.Queue);
    PutInt(b, 109, r.LocalToolRow);
    PutInt(b, 113, r.RemoteToolRow);
    PutInt(b, 117, r.MenuBarRow);
    PutInt(b, 121, r.ToolbarRow);
    PutInt(b, 125, r.WindowWidth);
    PutInt(b, 129, r.WindowHeight);
    PutInt(b, 133, r.LocalWidth);
    PutInt(b, 137, r.LocalHeight);
    b[141] = r.Maximized ? 1 : 0;
    return b;
}

TLayoutDecode DecodeLayoutRecord(const TLayoutBytes& b, TLayoutRecord& out) {
    // Set first so that every failure path leaves out holding the default layout.
    out = DefaultLayout();
    if (b.size() != kLayoutRecordSize)
        return TLayoutDecode::WrongSize;
    TLayoutRecord r;
    // Every check feeds one flag. The record is built in r and copied to out only when all fields
    // passed.
    bool ok = IsFlag(b[0]) && IsFlag(b[141]);
    r.SideBySide = b[0] == 1;
    r.Maximized = b[141] == 1;
    // Unknown place names fall back to right for the message panel and to bottom for the queue.
    ok = ok && GetPanel(b, 1, TDockPlace::Right, r.Message) && GetPanel(b, 55, TDockPlace::Bottom, r.Queue);
    r.LocalToolRow = GetInt(b, 109);
    r.RemoteToolRow = GetInt(b, 113);
    r.MenuBarRow = GetInt(b, 117);
    r.ToolbarRow = GetInt(b, 121);
    r.WindowWidth = GetInt(b, 125);
    r.WindowHeight = GetInt(b, 129);
    r.LocalWidth = GetInt(b, 133);
    r.LocalHeight = GetInt(b, 137);
    for (int32_t v : {r.LocalToolRow, r.RemoteToolRow, r.MenuBarRow, r.ToolbarRow})
        ok = ok && IsRow(v);
    for (int32_t v : {r.WindowWidth, r.WindowHeight, r.LocalWidth, r.LocalHeight})
        ok = ok && IsExtent(v);
    if (!ok)
        return TLayoutDecode::BadValue;
    out = r;
    return TLayoutDecode::Ok;
}

std::string LayoutDecodeMessage(TLayoutDecode result) {
    switch (result) {
    case TLayoutDecode::Ok:
        // Ok has no notice, so an empty string means there is nothing to show.
        return "";
    case TLayoutDecode::WrongSize:
        return "界面布局方案的数据长度不对，已使用默认布局。";
    case TLayoutDecode::BadValue:
        return "界面布局方案的数据已损坏，已使用默认布局。";
    }
    return "";
}

// Fields not set here keep TLayoutRecord's defaults, such as the 1100 by 720 window size.
TLayoutRecord DefaultLayout() {
    TLayoutRecord r;
    r.Maximized = true;
    // Both panels sit below the local pane, the message panel in row 0 and the queue in row 1.
    // Arguments: place, pos, row, split width and height, docked width and height, float width and
    // height.
    r.Message = Panel(TDockPlace::SdLocalBottom, 0, 0, 0, 96, 200, 101, 200, 82);
    r.Queue = Panel(TDockPlace::SdLocalBottom, 0, 1, 655, 86, 200, 107, 200, 128);
    r.LocalToolRow = 0;
    r.RemoteToolRow = 0;
    r.MenuBarRow = 0;
    r.ToolbarRow = 1;
    r.SideBySide = true;
    r.LocalWidth = 287;
    return r;
}

const char* PresetCaption(int index) {
    switch (index) {
    case 0:
        return "水平排列 1";
    case 1:
        return "水平排列 2";
    case 2:
        return "垂直排列 1";
    case 3:
        return "垂直排列 2";
    default:
        // An out-of-range index gives an empty caption.
        return "";
    }
}

TLayoutRecord PresetLayout(int index, const TLayoutRecord& current, int workWidth, int workHeight) {
    struct Row {
        bool SideBySide;
        TDockPlace Queue;
        TDockPlace Message;
    };
    // One row per preset, in the same order as PresetCaption.
    static constexpr Row kRows[kPresetCount] = {
        {true, TDockPlace::Bottom, TDockPlace::Right},
        {true, TDockPlace::Right, TDockPlace::Right},
        {false, TDockPlace::Right, TDockPlace::Right},
        {false, TDockPlace::Left, TDockPlace::Right},
    };
    TLayoutRecord r = current;
    // An index outside 0..3 returns current unchanged.
    if (index < 0 || index >= kPresetCount)
        return r;
    const Row& row = kRows[index];
    r.SideBySide = row.SideBySide;
    r.Queue.Visible = r.Message.Visible = true;
    r.Queue.Place = row.Queue;
    r.Message.Place = row.Message;
    // Only the docked width is reset; the panels' other sizes come from current.
    r.Queue.DockedWidth = r.Message.DockedWidth = 200;
    // Two panels in one place lie side by side in the same row: the queue first.
    r.Queue.DockRow = r.Message.DockRow = 0;
    r.Queue.DockPos = 0;
    // Presets 1 and 2 put both panels on the right, so the message panel takes position 1 after
    // the queue. In presets 0 and 3 the places differ and both panels sit at 0.
    r.Message.DockPos = row.Queue == row.Message ? 1 : 0;
    // Subtracts 4 for the splitter, clamps at 0 and rounds halves up: 1280 gives 638, 1281 gives
    // 639 (1277 / 2 = 638.5), and anything below 4 gives 0.
    const auto half = [](int extent) {
        return static_cast<int32_t>(std::lround(std::max(0, extent - 4) / 2.0));
    };
    // Only the dimension along which the panes split changes; the other keeps current's value.
    if (row.SideBySide)
        r.LocalWidth = half(workWidth);
    else
        r.LocalHeight = half(workHeight);
    return r;
}

namespace {

// Drives both writing and reading of the two panels. Fallback is the place used when a stored name
// is unknown.
struct PanelKeys {
    const char* Prefix;
    TPanelLayout TLayoutRecord::*Panel;
    TDockPlace Fallback;
};
constexpr PanelKeys kPanelKeys[] = {{"Message", &TLayoutRecord::Message, TDockPlace::Right},
                                    {"Queue", &TLayoutRecord::Queue, TDockPlace::Bottom}};

struct IntKey {
    const char* Suffix;
    int32_t TPanelLayout::*Field;
    bool Row;
};
// Each key is the panel prefix plus this suffix, such as MessageDP or QueueFHeight. Row selects
// the 0..64 range instead of 0..16384.
constexpr IntKey kPanelInts[] = {
    {"DP", &TPanelLayout::DockPos, true},          {"DR", &TPanelLayout::DockRow, true},
    {"Width", &TPanelLayout::SplitWidth, false},   {"Height", &TPanelLayout::SplitHeight, false},
    {"DWidth", &TPanelLayout::DockedWidth, false}, {"DHeight", &TPanelLayout::DockedHeight, false},
    {"FWidth", &TPanelLayout::FloatWidth, false},  {"FHeight", &TPanelLayout::FloatHeight, false},
};

struct RecordKey {
    const char* Key;
    int32_t TLayoutRecord::*Field;
    bool Row;
};
// Width and Height here are unprefixed window keys. They never collide with the panel keys, which
// carry the Message or Queue prefix.
constexpr RecordKey kRecordInts[] = {
    {"Width", &TLayoutRecord::WindowWidth, false},
    {"Height", &TLayoutRecord::WindowHeight, false},
    {"pnLocalWidth", &TLayoutRecord::LocalWidth, false},
    {"pnLocalHeight", &TLayoutRecord::LocalHeight, false},
    {"twLocalDR", &TLayoutRecord::LocalToolRow, true},
    {"twRemoteDR", &TLayoutRecord::RemoteToolRow, true},
    {"MainMenubarDR", &TLayoutRecord::MenuBarRow, true},
    {"MainToolbarDR", &TLayoutRecord::ToolbarRow, true},
};

// The value of key when present and within its range.
bool ReadInt(const TLayoutState& state, const std::string& key, bool row, int32_t& out) {
    // A missing key and an out-of-range value both return false and leave out untouched.
    const auto v = state.Int(key);
    if (!v || *v < 0 || *v > (row ? kLayoutMaxRow : kLayoutMaxExtent))
        return false;
    out = static_cast<int32_t>(*v);
    return true;
}

} // namespace

void LayoutToLayerConfig(const TLayoutRecord& r, bool minimized, TLayoutState& state) {
    // While minimized, no Max key is written.
    if (!minimized)
        state.SetInt("Max", r.Maximized ? 1 : 0);
    state.SetInt("Layerout", r.SideBySide ? 1 : 0);
    for (const RecordKey& k : kRecordInts)
        state.SetInt(k.Key, r.*k.Field);
    for (const PanelKeys& p : kPanelKeys) {
        const TPanelLayout& panel = r.*p.Panel;
        const std::string prefix = p.Prefix;
        state.SetText(prefix + "CD", DockPlaceName(panel.Place));
        for (const IntKey& k : kPanelInts)
            state.SetInt(prefix + k.Suffix, panel.*k.Field);
    }
    // Shown or hidden is kept with the view state ([Visible] of Config.ini), not here.
}

TLayoutRecord LayoutFromLayerConfig(const TLayoutState& state, const TLayoutRecord& base) {
    TLayoutRecord r = base;
    int32_t v = 0;
    // Max and Layerout are read with the row range and then narrowed to 0 or 1, so a stored 2 is
    // ignored and base's value kept.
    if (ReadInt(state, "Max", true, v) && v <= 1)
        r.Maximized = v == 1;
    if (ReadInt(state, "Layerout", true, v) && v <= 1)
        r.SideBySide = v == 1;
    for (const RecordKey& k : kRecordInts)
        if (ReadInt(state, k.Key, k.Row, v))
            r.*k.Field = v;
    for (const PanelKeys& p : kPanelKeys) {
        TPanelLayout& panel = r.*p.Panel;
        const std::string prefix = p.Prefix;
        // With no CD key, base's place is kept; a name that is present but unknown takes the
        // panel's fallback.
        if (const auto name = state.Text(prefix + "CD"))
            if (!DockPlaceFromName(*name, panel.Place))
                panel.Place = p.Fallback;
        for (const IntKey& k : kPanelInts)
            if (ReadInt(state, prefix + k.Suffix, k.Row, v))
                panel.*k.Field = v;
    }
    return r;
}

namespace {

constexpr TThemeSpec kThemes[kThemeCount] = {
    {"Default", "默认", 0xEFEFEF, 0xFFFFFF, 0xF7F7F7, 0xE9E9E9, 0x000000, 0x316AC5, 0xFFFFFF},
    {"Dream", "梦想天空", 0xDCE8F5, 0xFFFFFF, 0xEEF4FB, 0xCFE0F3, 0x10233A, 0x3C7FC8, 0xFFFFFF},
    {"OfficeC", "黄色金属", 0xEDE3C8, 0xFFFDF5, 0xF7F0DC, 0xE3D5AC, 0x2E2410, 0xB08A2E, 0xFFFFFF},
    {"Athen", "金属银", 0xDADCE0, 0xFCFCFC, 0xEEEFF1, 0xCDD0D5, 0x1C1C1C, 0x6E7A8A, 0xFFFFFF},
    {"SentimoX", "浅灰蓝", 0xD5DDE6, 0xF9FBFD, 0xE8EDF3, 0xC6D1DD, 0x1A2430, 0x4F6F92, 0xFFFFFF},
};

} // namespace

const TThemeSpec& ThemeAt(int index) {
    // An out-of-range index gives theme 1, the same theme ThemeIndex returns for an unknown name.
    return kThemes[index >= 0 && index < kThemeCount ? index : 1];
}

// Exact, case-sensitive comparison with the stored names.
int ThemeIndex(std::string_view name) {
    for (int i = 0; i < kThemeCount; ++i)
        if (name == kThemes[i].Name)
            return i;
    return 1;
}

} // namespace tarnwick
