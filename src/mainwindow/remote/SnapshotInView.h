#pragma once
// A stored snapshot shown in the window's remote view in place of what it showed.
#include <cstdint>
#include <string>

namespace tarnwick {

class TRemoteSurface;
class TRemoteView;
class TSnapShotDatabaseMng;

// Shows snapshot id in the window's remote view in place of what it showed: the tree view gets
// the snapshot, the folder tree its folders, the folder list is refilled and the first folder is
// focused; OpenSnapshotID becomes id. Without a session the view is browsed as it is: nothing is
// listed (the window's listing request checks OpenSnapshotID).
bool OpenSnapshotInView(TSnapShotDatabaseMng& store, int32_t id, TRemoteView& view, TRemoteSurface& surface,
                        std::string& error);

} // namespace tarnwick
