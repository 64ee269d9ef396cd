#pragma once
// The stored form of a snapshot: the remote tree in pre-order as packed 304-byte entries,
// optionally deflated as one zlib stream. Stored snapshots may come from other installations or
// be damaged, so reading never trusts them: the inflate is capped, a partial last entry is
// ignored, level jumps are repaired, and names that were cut or changed on the way are marked so
// that nothing is transferred under them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/TFileAttr.h"
#include "store/TDbQuery.h"

namespace tarnwick {

class TRemoteTree;

constexpr size_t kSnapshotEntrySize = 304;
constexpr size_t kSnapshotNameBytes = 225;
constexpr size_t kSnapshotAttrBytes = 10;
constexpr size_t kSnapshotStatusBytes = 30;
// The packed entries of one snapshot are never larger than this (about 440,000 nodes), whether
// written here or inflated from the store.
constexpr size_t kSnapshotMaxBytes = size_t{128} << 20;

// One saved node: its record, with Level holding the tree level it was saved at.
using TSnapshotEntries = std::vector<TFileAttr>;

// The nodes of a tree in pre-order (files and folders only), each with its depth as Level (the
// root "/" is 0) and without the running-transfer marks.
TSnapshotEntries CaptureTree(const TRemoteTree& tree);

// Entries to packed bytes; with onlyFolders, files are left out. Names, attribute and status
// texts go in the legacy code page, cut at a character boundary.
TBytes PackEntries(const TSnapshotEntries& entries, bool onlyFolders);
// Packed bytes to entries. A partial last entry is ignored, entries of unknown kinds are skipped,
// length bytes are clamped to their fields; a name that was cut, does not decode, or could not
// name a file ("", ".", "..", or holding "/" or a control character) is marked kFileFlagNameCut.
TSnapshotEntries UnpackEntries(const TBytes& packed);

// The whole stream deflated at the default level (zlib header and checksum).
bool DeflateSnapshot(const TBytes& packed, TBytes& out, std::string& error);
// Inflates into at most cap bytes; false with the library's (or our) reason for damaged,
// truncated or oversized data.
bool InflateSnapshot(const TBytes& stored, size_t cap, TBytes& out, std::string& error);

// Stored column value to entries (inflated when compressed).
bool DecodeSnapshotData(const TBytes& stored, bool compressed, TSnapshotEntries& entries, std::string& error,
                        size_t cap = kSnapshotMaxBytes);
// Entries to the stored column value.
bool EncodeSnapshotData(const TSnapshotEntries& entries, bool onlyFolders, bool compress, TBytes& stored,
                        std::string& error);

// Replaces the content of tree with entries (pre-order with levels). The first entry is a
// top-level node; each next one becomes the last child of the previous node when it is one level
// deeper (or deeper still), its next sibling at the same level, else the next sibling of the
// nearest ancestor at its level, or a top-level node when there is none. A file never takes
// children. Nodes that do not sit below the root "/" have no server path and are marked
// kFileFlagNameCut with their subtrees. Node levels are their depths; the bookmark bits are
// kept only for bookmark numbers 0-9.
void FillTreeFromEntries(TRemoteTree& tree, const TSnapshotEntries& entries);

// A node whose name in the tree is not the server's name: transfers and commands skip it.
inline bool IsTransferableNode(const TFileAttr& attr) {
    return (attr.Flags & kFileFlagNameCut) == 0;
}

} // namespace tarnwick
