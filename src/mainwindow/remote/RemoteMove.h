#pragma once
// Moving remote entries into another folder by dragging them there: what may be dropped where,
// and which entries are renamed into the target.
#include <string>
#include <vector>

namespace tarnwick {

struct TRemoteNode;

// The refusal for a drop on target (null: no row under the mouse), or "" when the drop may go
// on. walkName: the running recursive walk's operation name, "" when none runs.
std::string RemoteDropRefusal(const TRemoteNode* target, const std::string& walkName);

// The paths to rename into target, folders first: entries lying inside another dragged folder
// go with it, entries already in target stay, and a folder is never moved into itself or below
// itself (nor is "/").
std::vector<std::string> RemoteMoveSources(const std::vector<std::string>& folders,
                                           const std::vector<std::string>& files, const std::string& target);

} // namespace tarnwick
