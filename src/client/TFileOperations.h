#pragma once
// The operations that change the server's files from the remote views: delete (also of whole
// trees), rename, new folder, new empty file, move, permissions (also recursive), refresh of whole
// trees and the password change. They only queue commands on the session; the views follow the
// completed commands. Dialogs call the checks here and show what comes back as a balloon.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Modes.h"
#include "store/TConfigOptions.h"

namespace tarnwick {

class TRecursiveWalk;
class TRemoteTree;
class TTransferOperations;
class TTransferResults;
class TQFtpClient;

// The session as the operations use it.
class TFileOpsSession {
public:
    virtual ~TFileOpsSession() = default;
    virtual bool IsConnected() = 0;
    virtual bool IsIdle() = 0;
    virtual void DeleteFile(const std::string& path) = 0;
    virtual void RemoveDir(const std::string& path) = 0;
    virtual void MakeDir(const std::string& path) = 0;
    virtual void RenameRaw(const std::string& from, const std::string& to) = 0;
    // The engine appends from's last name to toDir.
    virtual void Rename(const std::string& from, const std::string& toDir) = 0;
    virtual void Chmod(const std::string& path, const std::string& mode) = 0;
    virtual void ChangePassword(const std::string& oldPassword, const std::string& newPassword) = 0;
    virtual void Store(const std::string& local, const std::string& remote) = 0;
    virtual void Retrieve(const std::string& local, const std::string& remote) = 0;
    virtual void AddLocalCommand(const std::string& text) = 0;
    virtual void List(const std::string& path) = 0;
};

class TSessionFileOpsAdapter final : public TFileOpsSession {
public:
    explicit TSessionFileOpsAdapter(TQFtpClient& session) : session_(session) {}
    bool IsConnected() override;
    bool IsIdle() override;
    void DeleteFile(const std::string& path) override;
    void RemoveDir(const std::string& path) override;
    void MakeDir(const std::string& path) override;
    void RenameRaw(const std::string& from, const std::string& to) override;
    void Rename(const std::string& from, const std::string& toDir) override;
    void Chmod(const std::string& path, const std::string& mode) override;
    void ChangePassword(const std::string& oldPassword, const std::string& newPassword) override;
    void Store(const std::string& local, const std::string& remote) override;
    void Retrieve(const std::string& local, const std::string& remote) override;
    void AddLocalCommand(const std::string& text) override;
    void List(const std::string& path) override;

private:
    TQFtpClient& session_;
};

// Questions, notices and the window parts the operations reach.
class TFileOpsUi {
public:
    virtual ~TFileOpsUi() = default;
    virtual void Info(const std::string& text, const std::string& caption) = 0;
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
    virtual void TrayBalloon(const std::string& title, const std::string& text, int timeoutMs,
                             bool error) = 0;
    virtual void Log(const std::string& line) = 0;
    // A fresh private folder for one operation's temporary files; empty when none can be made.
    virtual std::string NewOperationFolder() = 0;
    // Failures of a walk were added to the result window.
    virtual void ResultsAdded() = 0;
};

// What a dialog's "确定" gave: done (the dialog closes) or a balloon text for its input box.
struct TOpCheck {
    bool Done = false;
    std::string Balloon;
};

class TFileOperations {
public:
    // tree: the tree view's tree (the walk's and the known-tree delete's); results: the transfer
    // result window's rows, where failed commands of walks are reported.
    TFileOperations(TFileOpsSession& session, TFileOpsUi& ui, TTransferOperations& transfers,
                    TRemoteTree& tree, TTransferResults& results, const TConfigOptions& options);

    bool DeleteItems(std::vector<std::string> folders, std::vector<std::string> files, bool requireConnection,
                     bool confirm, std::vector<std::string>& filteredOut);
    // A deletion was queued (what DeleteItems sent, after the filters): the operation history.
    std::function<void(const std::vector<std::string>& folders, const std::vector<std::string>& files)>
        Deleted;
    bool DeleteKnownTree(std::vector<std::string> folders, std::vector<std::string> files);

    // The dialogs' checks and actions. A name may not hold "/" or "\" (the name box refuses them).
    TOpCheck Rename(const std::string& oldPath, const std::string& newName);
    TOpCheck MakeDir(const std::string& folder, const std::string& name);
    TOpCheck NewFile(const std::string& folder, const std::string& name, bool edit);
    TOpCheck Move(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                  const std::string& target);
    // mode: the permission text; recursive: "应用到所有子目录和文件". False when nothing was queued.
    bool ApplyAttributes(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                         const std::string& mode, bool recursive);
    // "全部被选目录及子文件夹".
    bool RefreshTrees(std::vector<std::string> folders);
    // "被选目录的空子文件夹": the empty folders of the selection (one level only, or walked).
    bool RefreshEmptyFolders(std::vector<std::string> folders, bool walk);
    std::vector<std::string> EmptyFolders(const std::vector<std::string>& folders) const;
    void ChangePassword(const std::string& oldPassword, const std::string& newPassword);

    // The session's completed commands: notices of MKD and SITE PSWD, failed commands of walks.
    void CommandDone(const std::string& verb, int code, bool ok, const std::string& params);

private:
    bool WalkBusy(const std::string& message);
    bool NotConnected();

    TFileOpsSession& session_;
    TFileOpsUi& ui_;
    TTransferOperations& transfers_;
    TRemoteTree& tree_;
    TTransferResults& results_;
    const TConfigOptions& options_;
    // A delete or chmod walk queued its commands: their failures go to the result window until
    // the session is idle again.
    bool collecting_ = false;
};

class TConnectStores;
// "导入站点到本地收藏夹": the connected server as a local favourite. Returns the notice, and
// added tells whether a favourite was made.
std::string AddConnectionToFavorites(TConnectStores& stores, const std::string& host, int port,
                                     const std::string& user, const std::string& password, bool& added);

class TSiteDatabaseMng;
// "导入站点到站点管理器": the connected server as the last site under the root of the site tree,
// named by its address, with the connection's TLS mode and proxy (so the site logs in the way
// this connection did). A site with the same address, port and user is not added again. The
// password is stored enciphered by the site database. Returns the notice.
struct TConnectionSite {
    std::string Host;
    int Port = 21;
    std::string User;
    std::string Password;
    TSecurityMode SecurityMode = TSecurityMode::None;
    int ProxyId = -1; // the configuration's proxy id, -1 none
};
std::string AddConnectionToSites(TSiteDatabaseMng& sites, const TConnectionSite& connection, bool& added);

// The change-password wizard's check before leaving page 1 (the old password) or page 2 (the
// new one and its confirmation). Balloon empty: the page may be left; else Field is the box it
// points at (0 old, 1 new, 2 confirmation). The passwords travel as "SITE PSWD old new" on one
// command line, so spaces and control characters cannot be part of them.
struct TPasswordCheck {
    std::string Balloon;
    int Field = -1;
};
TPasswordCheck CheckPasswordPage(int page, const std::string& oldPassword, const std::string& newPassword,
                                 const std::string& confirmation);

// A name typed into the rename or new-folder box: "" when it may be used, else the balloon text.
std::string CheckNewName(const std::string& trimmedName);

} // namespace tarnwick
