/*
 * Runs the recursive walk one tree level per pass. Starting queues a listing of each root. Each
 * later Continue takes the nodes those listings filled in at the next depth below every root,
 * hands each file and folder to the host, and lists the folders the host wants entered. A pass
 * that lists no folder ends the walk; delete and chmod walks then queue their folders deepest
 * first. roots_ keeps each root's path and current level between passes, and root nodes are looked
 * up again by path each pass.
 */
#include "client/TRecursiveWalk.h"

#include <functional>

#include "client/RemotePath.h"
#include "client/TRemoteTree.h"

namespace tarnwick {

std::string WalkOperationName(TWalkOperation operation) {
    switch (operation) {
    case TWalkOperation::ListAll:
        return "列表(刷新)全部目录";
    case TWalkOperation::DeleteAll:
        return "删除全部文件和目录";
    case TWalkOperation::Download:
    case TWalkOperation::DownloadResume:
        return "下载全部文件和目录";
    case TWalkOperation::FilteredDelete:
        return "过滤删除全部文件和目录";
    case TWalkOperation::UsedSpace:
        return "计算使用空间";
    case TWalkOperation::Search:
        return "搜索服务器文件";
    case TWalkOperation::Chmod:
        return "修改被选子目录和文件属性";
    }
    // An operation value outside the enum gives an empty name.
    return {};
}

std::string WalkBusyMessage(TWalkOperation operation) {
    return "正在" + WalkOperationName(operation) + ",暂不能进行此操作,请完成后再试。";
}

// Counts the parents above node: "/" gives 0, its children 1, and a null node or the top node -1.
int NodeDepth(const TRemoteNode* node) {
    int depth = -1; // the invisible top node is above "/"
    for (; node && node->Parent; node = node->Parent)
        ++depth;
    return depth;
}

namespace {

// The names from the root's own name down to node (the root "/" contributes none).
std::vector<std::string> NamesBelow(const TRemoteNode* rootNode, const TRemoteNode* node) {
    // Example: root /a and node /a/b/c give a, b, c; root / and node /x give x.
    std::vector<std::string> names;
    const TRemoteNode* stop = rootNode->Parent;
    for (const TRemoteNode* n = node; n && n != stop; n = n->Parent)
        names.push_back(n->Attr.Name);
    if (NodeDepth(rootNode) == 0 && !names.empty())
        names.pop_back(); // "/" itself
    return {names.rbegin(), names.rend()};
}

// Every node below parent at the given depth, in tree order.
void CollectAtDepth(TRemoteNode* parent, int depth, std::vector<TRemoteNode*>& out) {
    // Depth is computed from the parent chain for each child; only folders shallower than the
    // wanted depth are entered.
    for (auto& child : parent->Children) {
        const int d = NodeDepth(child.get());
        if (d == depth)
            out.push_back(child.get());
        else if (d < depth && child->IsFolder())
            CollectAtDepth(child.get(), depth, out);
    }
}

} // namespace

bool TRecursiveWalk::RecursiveRemoteWalk(const std::vector<std::string>& roots, TWalkOperation operation,
                                         bool requireConnection, const std::string& parameter) {
    if (requireConnection && !host_.IsConnected())
        return false;
    if (running_) {
        Continue();
        return true;
    }
    // Only roots whose node can be made are kept, and running_ turns true with the first such
    // root, so with none the call returns false.
    if (roots.empty())
        return false;
    operation_ = operation;
    parameter_ = parameter;
    roots_.clear();
    std::vector<Root> kept;
    host_.QueueUpdates(true);
    // Roots are handled last to first, each inserted at the front, so kept ends in the given order
    // while the listings are queued in reverse.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        const std::string path = NormalizeListPath(*it);
        TRemoteNode* node = tree_.EnsurePath(path);
        if (!node)
            continue;
        Root r;
        r.Path = path;
        // Level starts at the root's own depth; the first pass raises it to the root's children.
        r.Level = r.StartLevel = NodeDepth(node);
        kept.insert(kept.begin(), r);
        host_.List(path);
        running_ = true;
    }
    host_.QueueUpdates(false);
    roots_ = std::move(kept);
    return running_;
}

void TRecursiveWalk::Continue() {
    if (!running_)
        return;
    int folders = 0;
    host_.QueueUpdates(true);
    for (auto it = roots_.rbegin(); it != roots_.rend() && running_; ++it) {
        TRemoteNode* rootNode = tree_.FindNode(it->Path);
        if (!rootNode)
            continue;
        ++it->Level;
        std::vector<TRemoteNode*> level;
        CollectAtDepth(rootNode, it->Level, level);
        // Example: a root at depth 2 reaches level 131 on its 129th pass, past the limit of 128.
        // Folders there are reported instead of handed to the host, while files are still handled.
        const bool tooDeep = it->Level - it->StartLevel > kMaxDepth;
        for (TRemoteNode* node : level) {
            // Only file and directory nodes are walked; other kinds, such as ad rows, are passed
            // over.
            if (node->Attr.Kind != kFileKindFile && node->Attr.Kind != kFileKindDirectory)
                continue;
            TWalkEntry entry;
            entry.Node = node;
            entry.Folder = node->IsFolder();
            entry.Path = tree_.NodePath(node);
            entry.RootPath = it->Path;
            entry.Names = NamesBelow(rootNode, node);
            if (entry.Folder && tooDeep) {
                host_.WalkTooDeep(entry.Path);
                continue;
            }
            const bool descend = host_.WalkEntry(operation_, parameter_, entry);
            if (entry.Folder && descend) {
                host_.List(entry.Path);
                ++folders;
            }
        }
    }
    host_.QueueUpdates(false);
    // Nothing newly listed means no deeper level can appear.
    if (folders == 0)
        Finish();
}

void TRecursiveWalk::Finish() {
    const bool deleting =
        operation_ == TWalkOperation::DeleteAll || operation_ == TWalkOperation::FilteredDelete;
    if (deleting || operation_ == TWalkOperation::Chmod) {
        host_.QueueUpdates(true);
        for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) {
            TRemoteNode* rootNode = tree_.FindNode(it->Path);
            if (!rootNode)
                continue;
            // Every folder after its subfolders, the root last.
            std::vector<std::string> order;
            // Preorder over folders only, each before its subfolders; read backwards it gives
            // children before parents.
            std::function<void(TRemoteNode*)> visit = [&](TRemoteNode* n) {
                order.push_back(tree_.NodePath(n));
                for (auto& c : n->Children)
                    if (c->IsFolder())
                        visit(c.get());
            };
            visit(rootNode);
            for (auto p = order.rbegin(); p != order.rend(); ++p) {
                if (deleting)
                    host_.RemoveDir(*p);
                else
                    host_.ChmodFolder(*p);
            }
        }
        host_.QueueUpdates(false);
    }
    Stop(true);
}

void TRecursiveWalk::Stop(bool runCompletion) {
    if (!running_)
        return;
    // running_ is cleared first, so a second Stop does nothing and the walk already counts as
    // ended while the completion runs.
    running_ = false;
    roots_.clear();
    if (runCompletion)
        host_.WalkCompleted(operation_);
}

} // namespace tarnwick
