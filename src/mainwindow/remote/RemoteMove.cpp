/*
 * Decides whether a drag onto the remote view may be dropped, and which dragged paths are renamed
 * into the target folder. RemoteDropRefusal checks for a running walk first, then the target, then
 * whether it is a folder. RemoteMoveSources normalizes every path, passes folders and then files
 * through one shared set of rules, and keeps only the first copy of each path.
 */
#include "mainwindow/remote/RemoteMove.h"

#include <algorithm>

#include "client/RemotePath.h"
#include "client/TRemoteNode.h"

namespace tarnwick {

std::string RemoteDropRefusal(const TRemoteNode* target, const std::string& walkName) {
    if (!walkName.empty())
        return "正在" + walkName + ",暂不能移动文件和目录。";
    if (!target)
        return "请拖放到一个目标节点上。";
    if (!target->IsFolder())
        return "请拖放到一个文件夹节点上。";
    return std::string();
}

std::vector<std::string> RemoteMoveSources(const std::vector<std::string>& folders,
                                           const std::vector<std::string>& files, const std::string& target) {
    // An empty target stands for the server root.
    const std::string to = NormalizeListPath(target.empty() ? std::string("/") : target);
    std::vector<std::string> dragged;
    for (const std::string& f : folders)
        dragged.push_back(NormalizeListPath(f));
    // True when path lies below another dragged folder; such an entry travels with that folder and
    // is not renamed on its own.
    const auto insideDragged = [&](const std::string& path) {
        return std::any_of(dragged.begin(), dragged.end(), [&](const std::string& folder) {
            return folder != path && IsRemotePathInside(path, folder);
        });
    };
    std::vector<std::string> moves;
    const auto take = [&](const std::string& raw, bool folder) {
        const std::string path = NormalizeListPath(raw);
        // Skips empty paths, the root, paths with no last name, and entries that a dragged folder
        // carries.
        if (path.empty() || path == "/" || LastName(path).empty() || insideDragged(path))
            return;
        // Already directly in the target, so a rename would change nothing: /a/x dropped on /a is
        // skipped.
        if (ParentRemotePath(path, false) == to)
            return;
        // A folder may not go into itself or into a folder below it: /a dropped on /a/b is
        // skipped.
        if (folder && IsRemotePathInside(to, path))
            return;
        // A path given twice keeps its first position and is renamed once.
        if (std::find(moves.begin(), moves.end(), path) == moves.end())
            moves.push_back(path);
    };
    for (const std::string& f : folders)
        take(f, true);
    for (const std::string& f : files)
        take(f, false);
    return moves;
}

} // namespace tarnwick
