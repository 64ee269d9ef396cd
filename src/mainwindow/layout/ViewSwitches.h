#pragma once
// The view menu's show/hide switches: every part of the window the user can show or hide, the
// item that does it, and where its state is kept between runs ([Visible] of the view state).
// The widgets read this table to build the items and to apply and store the states.
#include <span>

#include "store/TConfigOptions.h"

namespace tarnwick {

enum class TViewPart {
    Queue,
    MessageWindow,
    SearchResult,
    MainToolbar,
    StatusBar,
    AddressBar,
    RowMark,
    HeaderSize,
    HeaderLastModifyDate,
    HeaderAttribute,
    TrafficLabel,
    SelectionLabel,
    PathLabel,
    FolderTree,
};

struct TViewSwitch {
    TViewPart Part;
    const char* Id;      // the action's id
    const char* Caption; // the item's text in the view menu
    const char* Key;     // the key in [Visible]
    bool TConfigOptions::*Shown;
    int Column; // the remote views' column this item shows or hides; -1 for the other parts
};

// In view menu order.
std::span<const TViewSwitch> ViewSwitches();
const TViewSwitch& ViewSwitch(TViewPart part);
// The switches that stand for a column of the remote views (the row marks and the header items).
bool IsColumnSwitch(const TViewSwitch& s);

} // namespace tarnwick
