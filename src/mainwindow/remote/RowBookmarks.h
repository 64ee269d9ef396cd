#pragma once
// Row bookmarks 0-9 of a remote tree: kept in the node's flags (bit 5 and the number in bits
// 28-31), one node per number and one number per node.
#include <string>

#include "common/TFileAttr.h"

namespace tarnwick {

class TRemoteTree;
struct TRemoteNode;

constexpr int kRowBookmarkCount = 10;

// The bookmark number of an entry, -1 for none.
int RowBookmarkOf(const TFileAttr& attr);
void SetRowBookmarkFlags(TFileAttr& attr, int number); // number < 0 clears

// What a set changed: the number now on the node (-1 when the set cleared it) and the numbers
// that were taken off nodes (up to two: the node's old number and the number's old node).
struct TRowBookmarkChange {
    int Set = -1;
    int Cleared[2] = {-1, -1};
};

// Ctrl+Shift+digit: bookmark number on node. Setting the number the node already carries clears
// it; another node carrying the number loses it; the node's own earlier number is dropped.
TRowBookmarkChange ToggleRowBookmark(TRemoteTree& tree, TRemoteNode* node, int number);
// The node carrying number, or null.
TRemoteNode* FindRowBookmark(const TRemoteTree& tree, int number);
// The hint of the menu items: "文件\r\n" or "文件夹\r\n" and the path; empty when not set.
std::string RowBookmarkHint(const TRemoteTree& tree, int number);

// The number of a digit key: '0'-'9' give 0-9, anything else -1.
int RowBookmarkDigit(int key);

} // namespace tarnwick
