/*
 * Keeps the node tree of one remote view and brackets each structural change with the listener's
 * about-to and done calls. OnNodeDeleting runs once for each removed subtree before it is freed.
 * Path lookups start at the "/" child of the top node and step through children by name.
 * EnsurePath and FillFolder build and refresh folders from listings, keeping folder nodes that
 * reappear so their subtrees and Expanded state survive. The flat file list uses the top node's
 * children directly, through SetRows.
 */
#include "client/TRemoteTree.h"

#include <algorithm>
#include <map>

#include "client/RemotePath.h"
#include "common/StringUtils.h"

namespace tarnwick {

TRemoteTree::TRemoteTree() {
    // The top at level -1 makes "/" level 0, and each child gets its parent's level plus 1.
    top_.Attr.Level = -1;
}

TRemoteTree::~TRemoteTree() {
    // No notifications while the owner is tearing down.
    listener_ = nullptr;
    OnNodeDeleting = nullptr;
}

// Only a directory child named "/" counts; ad rows and file-list rows are passed over.
TRemoteNode* TRemoteTree::Root() const {
    for (const auto& child : top_.Children)
        if (child->Attr.Kind == kFileKindDirectory && child->Attr.Name == "/")
            return child.get();
    return nullptr;
}

void TRemoteTree::Deleting(TRemoteNode* node) {
    if (OnNodeDeleting)
        OnNodeDeleting(node);
}

// OnNodeDeleting is called once per top child, each standing for its whole subtree, before the
// clear frees them.
void TRemoteTree::Clear() {
    if (listener_)
        listener_->AboutToBeReset();
    for (auto& child : top_.Children)
        Deleting(child.get());
    top_.Children.clear();
    if (listener_)
        listener_->Reset();
}

TRemoteNode* TRemoteTree::CreateRoot() {
    if (TRemoteNode* root = Root())
        return root;
    TFileAttr attr;
    attr.Kind = kFileKindDirectory;
    attr.Name = "/";
    attr.AttributeText = " ";
    attr.Level = 0;
    // The root goes after any ad rows so that they keep their place.
    return InsertChild(&top_, -1, std::move(attr));
}

// Files match too, so a path may end at a file node; an empty path gives the root itself.
TRemoteNode* TRemoteTree::FindNode(std::string_view path) const {
    TRemoteNode* node = Root();
    if (!node)
        return nullptr;
    for (const std::string& name : SplitRemotePath(path)) {
        node = FindChild(node, name, true, kKindSetEntries);
        if (!node)
            return nullptr;
    }
    return node;
}

// Example: with a file "a" under "/", EnsurePath("/a/b") deletes that file, inserts folder "a" as
// the first child of "/", then folder "b" as the first child of "a".
TRemoteNode* TRemoteTree::EnsurePath(std::string_view path) {
    TRemoteNode* node = CreateRoot();
    for (const std::string& name : SplitRemotePath(path)) {
        TRemoteNode* child = FindChild(node, name, true, kKindSetFolder);
        if (!child) {
            if (TRemoteNode* file = FindChild(node, name, true, kKindSetFile))
                DeleteNode(file);
            TFileAttr attr;
            attr.Kind = kFileKindDirectory;
            attr.Name = name;
            attr.AttributeText = " ";
            attr.Level = node->Attr.Level + 1;
            child = InsertChild(node, 0, std::move(attr));
        }
        node = child;
    }
    return node;
}

TRemoteNode* TRemoteTree::FindChild(TRemoteNode* parent, std::string_view name, bool exact,
                                    unsigned kinds) const {
    if (!parent)
        parent = Root();
    if (!parent)
        return nullptr;
    for (const auto& child : parent->Children) {
        // kinds is a bit set indexed by Kind; among children with the same name the first in order
        // wins.
        if (!(kinds & (1u << child->Attr.Kind)))
            continue;
        if (exact ? child->Attr.Name == name : EqualsNoCase(child->Attr.Name, name))
            return child.get();
    }
    return nullptr;
}

// Example: node b under a under "/" collects b, a and gives "/a/b"; the loop stops below "/", so
// "/" itself collects nothing and gives "/".
std::string TRemoteTree::NodePath(const TRemoteNode* node) const {
    if (!node || node == &top_)
        return std::string();
    std::vector<const std::string*> names;
    for (const TRemoteNode* n = node; n && n->Parent && n->Parent != &top_; n = n->Parent)
        names.push_back(&n->Attr.Name);
    // A row of the flat file list (directly under the top node) is only its name.
    if (node->Parent == &top_ && node->Attr.Name != "/")
        return node->Attr.Name;
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += "/" + **it;
    return path.empty() ? std::string("/") : path;
}

TRemoteNode* TRemoteTree::InsertChild(TRemoteNode* parent, int index, TFileAttr attr) {
    const int count = static_cast<int>(parent->Children.size());
    // An index out of range, such as -1, appends.
    if (index < 0 || index > count)
        index = count;
    auto node = std::make_unique<TRemoteNode>();
    node->Attr = std::move(attr);
    node->Parent = parent;
    TRemoteNode* raw = node.get();
    if (listener_)
        listener_->ChildrenAboutToBeInserted(parent, index, index);
    parent->Children.insert(parent->Children.begin() + index, std::move(node));
    if (listener_)
        listener_->ChildrenInserted(parent);
    return raw;
}

void TRemoteTree::DeleteNode(TRemoteNode* node) {
    if (!node || !node->Parent)
        return;
    TRemoteNode* parent = node->Parent;
    const int row = node->Row();
    if (row < 0)
        return;
    // OnNodeDeleting sees the node still in place; the erase then frees it with its subtree, so
    // node is dangling afterwards.
    Deleting(node);
    if (listener_)
        listener_->ChildrenAboutToBeRemoved(parent, row, row);
    parent->Children.erase(parent->Children.begin() + row);
    if (listener_)
        listener_->ChildrenRemoved(parent);
}

void TRemoteTree::DeleteChildren(TRemoteNode* parent) {
    if (!parent || parent->Children.empty())
        return;
    for (auto& child : parent->Children)
        Deleting(child.get());
    if (listener_)
        listener_->ChildrenAboutToBeRemoved(parent, 0, static_cast<int>(parent->Children.size()) - 1);
    parent->Children.clear();
    if (listener_)
        listener_->ChildrenRemoved(parent);
}

void TRemoteTree::MoveNode(TRemoteNode* node, TRemoteNode* newParent, bool first) {
    // IsAncestorOf counts the node itself, so moving a node under itself or its own subtree is
    // refused.
    if (!node || !node->Parent || !newParent || node->IsAncestorOf(newParent))
        return;
    TRemoteNode* oldParent = node->Parent;
    const int row = node->Row();
    if (listener_)
        listener_->ChildrenAboutToBeRemoved(oldParent, row, row);
    // Ownership is taken out before the erase, so the node and its subtree survive the move
    // without any OnNodeDeleting call.
    std::unique_ptr<TRemoteNode> owned = std::move(oldParent->Children[static_cast<size_t>(row)]);
    oldParent->Children.erase(oldParent->Children.begin() + row);
    if (listener_)
        listener_->ChildrenRemoved(oldParent);
    const int index = first ? 0 : static_cast<int>(newParent->Children.size());
    if (listener_)
        listener_->ChildrenAboutToBeInserted(newParent, index, index);
    owned->Parent = newParent;
    newParent->Children.insert(newParent->Children.begin() + index, std::move(owned));
    if (listener_) {
        listener_->ChildrenInserted(newParent);
        listener_->SubtreeRestored(node);
    }
}

void TRemoteTree::NodeChanged(TRemoteNode* node) {
    if (listener_ && node)
        listener_->NodeChanged(node);
}

void TRemoteTree::FillFolder(TRemoteNode* folder, const std::vector<TFileAttr>& entries, bool includeFiles) {
    if (!folder)
        return;
    // Take the old children out: folders wait to be taken back with their subtrees, files
    // leave only their row bookmarks behind.
    std::map<std::string, std::unique_ptr<TRemoteNode>> movedOut;
    std::map<std::string, uint32_t> bookmarks;
    std::vector<std::unique_ptr<TRemoteNode>> surplus;
    if (!folder->Children.empty()) {
        if (listener_)
            listener_->ChildrenAboutToBeRemoved(folder, 0, static_cast<int>(folder->Children.size()) - 1);
        for (auto& child : folder->Children) {
            // Only the first folder of each name is kept for reuse; later duplicates, files and
            // other kinds go to surplus.
            if (child->Attr.Kind == kFileKindDirectory && !movedOut.count(child->Attr.Name)) {
                movedOut[child->Attr.Name] = std::move(child);
            } else {
                // Only the bookmark bits of a bookmarked file are kept, looked up by name.
                if (child->Attr.Kind == kFileKindFile && (child->Attr.Flags & kFileFlagRowBookmark))
                    bookmarks[child->Attr.Name] =
                        child->Attr.Flags & (kFileFlagRowBookmark | kFileFlagBookmarkMask);
                surplus.push_back(std::move(child));
            }
        }
        folder->Children.clear();
        if (listener_)
            listener_->ChildrenRemoved(folder);
    }
    // Surplus nodes are reported only after the listener has seen them removed.
    for (auto& node : surplus)
        Deleting(node.get());
    surplus.clear();

    std::vector<std::unique_ptr<TRemoteNode>> folders, files;
    for (const TFileAttr& entry : entries) {
        if (entry.Kind != kFileKindFile && entry.Kind != kFileKindDirectory)
            continue;
        if (entry.Name.empty() || entry.Name == "." || entry.Name == "..")
            continue;
        if (entry.Kind == kFileKindFile && !includeFiles)
            continue;
        std::unique_ptr<TRemoteNode> node;
        if (entry.Kind == kFileKindDirectory) {
            auto it = movedOut.find(entry.Name);
            if (it != movedOut.end() && it->second) {
                node = std::move(it->second);
                movedOut.erase(it);
            }
        }
        // A reused folder keeps its level, flags, Expanded state and children; a new node gets the
        // level below folder.
        if (!node) {
            node = std::make_unique<TRemoteNode>();
            node->Attr.Level = folder->Attr.Level + 1;
        }
        node->Parent = folder;
        node->Attr.Kind = entry.Kind;
        node->Attr.Name = entry.Name;
        node->Attr.Size = entry.Size;
        node->Attr.Date = entry.Date;
        // The icon is reset for every node, reused or new.
        node->Attr.Icon = 0;
        node->Attr.AttributeText = entry.AttributeText;
        if (entry.Kind == kFileKindFile) {
            auto mark = bookmarks.find(entry.Name);
            if (mark != bookmarks.end()) {
                // Each saved bookmark goes to the first listed file of that name only.
                node->Attr.Flags |= mark->second;
                bookmarks.erase(mark);
            }
            files.push_back(std::move(node));
        } else {
            folders.push_back(std::move(node));
        }
    }
    // Folders are inserted as first children one after the other, so they end up in reverse
    // listing order ahead of the files; sorting puts them in order afterwards.
    const int total = static_cast<int>(folders.size() + files.size());
    if (total > 0) {
        if (listener_)
            listener_->ChildrenAboutToBeInserted(folder, 0, total - 1);
        folder->Children.reserve(static_cast<size_t>(total));
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            folder->Children.push_back(std::move(*it));
        for (auto& file : files)
            folder->Children.push_back(std::move(file));
        if (listener_) {
            listener_->ChildrenInserted(folder);
            listener_->SubtreeRestored(folder);
        }
    }
    // Folders gone from the server go with their subtrees.
    for (auto& [name, node] : movedOut)
        if (node)
            Deleting(node.get());
}

void TRemoteTree::SetRows(std::vector<TFileAttr> rows) {
    // OnNodeDeleting runs for the old rows through DeleteChildren before the new rows are inserted
    // in one bracket.
    DeleteChildren(&top_);
    if (rows.empty())
        return;
    if (listener_)
        listener_->ChildrenAboutToBeInserted(&top_, 0, static_cast<int>(rows.size()) - 1);
    for (TFileAttr& attr : rows) {
        auto node = std::make_unique<TRemoteNode>();
        node->Attr = std::move(attr);
        node->Parent = &top_;
        top_.Children.push_back(std::move(node));
    }
    if (listener_)
        listener_->ChildrenInserted(&top_);
}

void TRemoteTree::SortChildren(TRemoteNode* parent,
                               const std::function<bool(const TFileAttr&, const TFileAttr&)>& less) {
    if (!parent || parent->Children.size() < 2)
        return;
    if (listener_)
        listener_->ChildrenAboutToBeReordered(parent);
    // Ad rows move to the front and keep their order; only the rows after them are sorted, and the
    // stable sort keeps equal rows in their order.
    auto firstEntry = std::stable_partition(parent->Children.begin(), parent->Children.end(),
                                            [](const auto& n) { return n->Attr.Kind == kFileKindAd; });
    std::stable_sort(firstEntry, parent->Children.end(),
                     [&less](const auto& a, const auto& b) { return less(a->Attr, b->Attr); });
    if (listener_)
        listener_->ChildrenReordered(parent);
}

void TRemoteTree::ForEach(const std::function<void(TRemoteNode*)>& visit) const {
    std::vector<TRemoteNode*> stack;
    // Children are pushed in reverse, so the first child is popped first and the walk runs in
    // preorder; the explicit stack costs no stack frame per level.
    for (auto it = top_.Children.rbegin(); it != top_.Children.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        TRemoteNode* node = stack.back();
        stack.pop_back();
        visit(node);
        for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
            stack.push_back(it->get());
    }
}

} // namespace tarnwick
