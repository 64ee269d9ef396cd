/*
 * Stores a bookmark number 0-9 in a remote node's flags and keeps each number on one node at a
 * time. RowBookmarkOf and SetRowBookmarkFlags read and write the flag bits. ToggleRowBookmark uses
 * FindRowBookmark to take the number off its earlier holder before setting it, and reports the
 * numbers it set or took off the node. RowBookmarkHint formats the holder for a menu item.
 */
#include "mainwindow/remote/RowBookmarks.h"

#include "client/TRemoteTree.h"

namespace tarnwick {

int RowBookmarkOf(const TFileAttr& attr) {
    if (!(attr.Flags & kFileFlagRowBookmark))
        return -1;
    const int n = static_cast<int>((attr.Flags & kFileFlagBookmarkMask) >> kFileFlagBookmarkShift);
    // Four bits can hold 10-15, which is no bookmark, so such a value reads as none.
    return n < kRowBookmarkCount ? n : -1;
}

void SetRowBookmarkFlags(TFileAttr& attr, int number) {
    // The flag and the old number bits are both cleared first, so old bits never mix with the new
    // number; an out-of-range number leaves the entry unmarked.
    attr.Flags &= ~(kFileFlagRowBookmark | kFileFlagBookmarkMask);
    if (number >= 0 && number < kRowBookmarkCount)
        attr.Flags |= kFileFlagRowBookmark | (static_cast<uint32_t>(number) << kFileFlagBookmarkShift);
}

TRowBookmarkChange ToggleRowBookmark(TRemoteTree& tree, TRemoteNode* node, int number) {
    TRowBookmarkChange change;
    // A null node, a bad number or an ad row returns an empty change, with Set left at -1.
    if (!node || number < 0 || number >= kRowBookmarkCount || node->Attr.Kind == kFileKindAd)
        return change;
    const int own = RowBookmarkOf(node->Attr);
    // Setting the same number again toggles it off; it is reported in Cleared and Set stays -1.
    if (own == number) {
        SetRowBookmarkFlags(node->Attr, -1);
        tree.NodeChanged(node);
        change.Cleared[0] = number;
        return change;
    }
    // One node per number: the earlier holder loses the number before this node takes it.
    if (TRemoteNode* holder = FindRowBookmark(tree, number)) {
        SetRowBookmarkFlags(holder->Attr, -1);
        tree.NodeChanged(holder);
    }
    // A node that held 3 and is given 7 reports Set 7 and Cleared[0] 3.
    if (own >= 0)
        change.Cleared[0] = own;
    SetRowBookmarkFlags(node->Attr, number);
    tree.NodeChanged(node);
    change.Set = number;
    return change;
}

TRemoteNode* FindRowBookmark(const TRemoteTree& tree, int number) {
    TRemoteNode* found = nullptr;
    if (number < 0 || number >= kRowBookmarkCount)
        return nullptr;
    // The whole tree is visited; the first match is kept and any later one is ignored.
    tree.ForEach([&](TRemoteNode* n) {
        if (!found && RowBookmarkOf(n->Attr) == number)
            found = n;
    });
    return found;
}

std::string RowBookmarkHint(const TRemoteTree& tree, int number) {
    const TRemoteNode* node = FindRowBookmark(tree, number);
    if (!node)
        return std::string();
    return std::string(node->IsFolder() ? "文件夹\r\n" : "文件\r\n") + tree.NodePath(node);
}

int RowBookmarkDigit(int key) {
    return key >= '0' && key <= '9' ? key - '0' : -1;
}

} // namespace tarnwick
