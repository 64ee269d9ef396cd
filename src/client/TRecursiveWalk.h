#pragma once
// The recursive remote walk: lists remote folder trees one tree level per pass and applies an
// operation to every entry found. It works on the nodes of a remote tree that the listings it
// queues keep filling; each pass runs when the session is idle again after the previous one
// (the window calls Continue at the end of every completed command).
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

class TRemoteTree;
struct TRemoteNode;

enum class TWalkOperation : int {
    ListAll = 0,
    DeleteAll = 1,
    Download = 2,
    FilteredDelete = 3,
    UsedSpace = 4,
    Search = 5,
    DownloadResume = 6,
    Chmod = 7,
};

// The name used in messages ("正在" + name + ",暂不能进行此操作,请完成后再试。").
std::string WalkOperationName(TWalkOperation operation);
// That refusal message.
std::string WalkBusyMessage(TWalkOperation operation);

// One entry the walk found.
struct TWalkEntry {
    TRemoteNode* Node = nullptr;
    bool Folder = false;
    std::string Path;     // remote path of the node
    std::string RootPath; // the root it was found under
    // The names from the root's own name (none for the root "/") down to the node, as listed:
    // what a mirrored local path is built from.
    std::vector<std::string> Names;
};

// What the walk asks of the session and of the operation's owner.
class TWalkHost {
public:
    virtual ~TWalkHost() = default;
    virtual bool IsConnected() = 0;
    virtual void List(const std::string& path) = 0;
    virtual void RemoveDir(const std::string& path) = 0;
    // A folder's own change of mode, once everything below it has changed (a mode without the
    // owner's search bit would otherwise lock the walk out of the folder).
    virtual void ChmodFolder(const std::string& path) = 0;
    // A pass queues a whole tree level: the queue view holds its repainting meanwhile.
    virtual void QueueUpdates(bool suspended) = 0;
    // The per-entry action. For a folder, false leaves it unlisted (its subtree is not walked).
    virtual bool WalkEntry(TWalkOperation operation, const std::string& parameter,
                           const TWalkEntry& entry) = 0;
    // The walk ended (the last pass, or "停止全部").
    virtual void WalkCompleted(TWalkOperation operation) = 0;
    // A level beyond the depth limit was not walked.
    virtual void WalkTooDeep(const std::string& path) = 0;
};

class TRecursiveWalk {
public:
    // Levels below a root that are walked at most: a server can present folders without end.
    static constexpr int kMaxDepth = 128;

    TRecursiveWalk(TRemoteTree& tree, TWalkHost& host) : tree_(tree), host_(host) {}

    bool Running() const { return running_; }
    TWalkOperation Operation() const { return operation_; }
    const std::string& Parameter() const { return parameter_; }

    // Starts a walk, or continues the running one (then the arguments are ignored). False when
    // the connection is required and missing, or when no root has a node.
    bool RecursiveRemoteWalk(const std::vector<std::string>& roots, TWalkOperation operation,
                             bool requireConnection, const std::string& parameter);
    // One pass: the next tree level below every root.
    void Continue();
    // Ends the walk; "停止全部" runs the completion action, a disconnect does not.
    void Stop(bool runCompletion);

private:
    struct Root {
        std::string Path;
        int Level = 0; // tree level the next pass processes
        int StartLevel = 0;
    };
    void Finish();

    TRemoteTree& tree_;
    TWalkHost& host_;
    bool running_ = false;
    TWalkOperation operation_ = TWalkOperation::ListAll;
    std::string parameter_;
    std::vector<Root> roots_;
};

int NodeDepth(const TRemoteNode* node); // "/" is 0

} // namespace tarnwick
