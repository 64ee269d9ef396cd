/*
 * Carries out the remote file commands of the views and adds the current connection to the
 * favourites or the site manager. TSessionFileOpsAdapter forwards each call to the engine session
 * with fixed extra arguments. TFileOperations checks the connection and the running walk, drops
 * nested selections, asks through ui_, checks the connection again because it can drop while a
 * question is open, and then queues session commands or starts a recursive walk on transfers_.
 * Each finished command reaches CommandDone, which shows tray notices. While collecting_ is set,
 * CommandDone also records refused DELE, RMD and SITE CHMOD in results_, until the walk is over
 * and the session is idle.
 */
#include "client/TFileOperations.h"

#include <algorithm>
#include <functional>

#include "client/FileOpsText.h"
#include "client/LocalTargetPath.h"
#include "client/RemotePath.h"
#include "client/TConnectStores.h"
#include "client/TRemoteTree.h"
#include "client/TTransferOperations.h"
#include "client/TTransferResults.h"
#include "common/DateTime.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "session/TLocalCommands.h"
#include "store/TSiteDatabaseMng.h"
#include "store/TSiteOptions.h"

namespace tarnwick {

namespace {
const char* const kNotConnected = "你还没有登录服务器。";

std::string NowText() {
    // This is local wall time, zero-padded, and is used in the tray notices.
    const DateTimeParts p = DecodeDateTime(Now());
    return Format("%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
}

std::string Lines(const std::vector<std::string>& items) {
    // Each item is followed by CRLF, so an empty list gives an empty text.
    std::string out;
    for (const std::string& s : items)
        out += s + "\r\n";
    return out;
}
} // namespace

// --- the engine session --------------------------------------------------------------------------

bool TSessionFileOpsAdapter::IsConnected() {
    return session_.IsConnected();
}
bool TSessionFileOpsAdapter::IsIdle() {
    return session_.IsIdle();
}
void TSessionFileOpsAdapter::DeleteFile(const std::string& path) {
    session_.DeleteFile(path, 0);
}
void TSessionFileOpsAdapter::RemoveDir(const std::string& path) {
    session_.RemoveDir(path, 0);
}
void TSessionFileOpsAdapter::MakeDir(const std::string& path) {
    session_.MakeDir(path, 0);
}
void TSessionFileOpsAdapter::RenameRaw(const std::string& from, const std::string& to) {
    session_.RenameRaw(from, to, 0);
}
void TSessionFileOpsAdapter::Rename(const std::string& from, const std::string& toDir) {
    session_.Rename(from, toDir, 0);
}
void TSessionFileOpsAdapter::Chmod(const std::string& path, const std::string& mode) {
    session_.Chmod(path, mode, 0);
}
void TSessionFileOpsAdapter::ChangePassword(const std::string& oldPassword, const std::string& newPassword) {
    session_.ChangePassword(oldPassword, newPassword, 0);
}
void TSessionFileOpsAdapter::Store(const std::string& local, const std::string& remote) {
    session_.Store(local, remote, 0, true, true, 0);
}
void TSessionFileOpsAdapter::Retrieve(const std::string& local, const std::string& remote) {
    session_.Retrieve(local, remote, 2, false, false, false, 0);
}
void TSessionFileOpsAdapter::AddLocalCommand(const std::string& text) {
    session_.AddLocalCommand(text, 0);
}
void TSessionFileOpsAdapter::List(const std::string& path) {
    session_.List(path, 0);
}

// --- operations ------------------------------------------------------------------------------------

std::string AddConnectionToFavorites(TConnectStores& stores, const std::string& host, int port,
                                     const std::string& user, const std::string& password, bool& added) {
    added = false;
    // Only an exact match, password included, counts as existing. The same host with another
    // password adds a new favourite.
    if (stores.FavoriteExists(host, port, user, password))
        return "收藏夹中已存在此站点";
    TFavoriteRecord f;
    // The host serves as both name and address. The other fields keep their defaults.
    f.ServerName = host;
    f.ServerAddr = host;
    f.UserName = user;
    f.Password = password;
    f.Port = port;
    f.Created = Now();
    if (stores.AddFavorite(f) < 0)
        return "添加到收藏夹失败";
    added = true;
    return "站点已成功添加到收藏夹中";
}

std::string AddConnectionToSites(TSiteDatabaseMng& sites, const TConnectionSite& c, bool& added) {
    added = false;
    // The lock covers both the check and the insert, so another holder of this mutex cannot add
    // the same site between SiteExists and AddSite.
    std::lock_guard lock(sites.Mutex());
    if (sites.SiteExists(c.Host, c.Port, c.User))
        return "站点[" + c.Host + "]已经存在。";
    SiteInfo s;
    s.SiteType = TSiteType::Site;
    s.ServerName = c.Host;
    s.ServerAddr = c.Host;
    s.UserName = c.User;
    s.Password = c.Password;
    TSiteOptions options = TSiteOptions::Defaults();
    // An unknown mode is taken as None, and exactly one of the four flags ends up set.
    const TSecurityMode mode = IsKnown(c.SecurityMode) ? c.SecurityMode : TSecurityMode::None;
    options.IsNoSSL = mode == TSecurityMode::None;
    options.IsAuthSSL = mode == TSecurityMode::AuthSsl;
    options.IsAbsoluteSSL = mode == TSecurityMode::Implicit;
    options.IsAuthTLS = mode == TSecurityMode::AuthTls;
    // A proxy id of 0 or less is stored as -1.
    options.ProxyServerID = c.ProxyId > 0 ? c.ProxyId : -1;
    s.Options = options.Encode();
    s.Port = c.Port;
    s.BuildSiteDateTime = Now();
    s.PasswordType = TPasswordType::Plain;
    try {
        TDbTransaction tx(sites);
        const int32_t id = sites.AddSite(s);
        // The relation takes the next free index. Commit runs only when both the site and its
        // relation were added.
        if (id <= 0 || !sites.AddRelation(sites.MaxRelationIndex() + 1, 1, c.Host, TSiteType::Site, id))
            return "站点[" + c.Host + "]导入失败。";
        tx.Commit();
    } catch (const std::exception&) {
        return "站点[" + c.Host + "]导入失败。";
    }
    added = true;
    return "站点[" + c.Host + "]已成功导入到站点管理器中。";
}

TPasswordCheck CheckPasswordPage(int page, const std::string& oldPassword, const std::string& newPassword,
                                 const std::string& confirmation) {
    // The second value tells which check failed: 0 for the old password, 1 for the new one, 2 for
    // the confirmation. Pages other than 1 and 2, and an empty result, pass.
    const auto unusable = [](const std::string& p) {
        return p.find(' ') != std::string::npos || ContainsControlChars(p);
    };
    const std::string bad = "密码中不能包含空格或控制字符";
    if (page == 1) {
        if (oldPassword.empty())
            return {"请输入原登录密码", 0};
        if (unusable(oldPassword))
            return {bad, 0};
    } else if (page == 2) {
        if (newPassword.empty())
            return {"请输入新登录密码", 1};
        if (confirmation.empty())
            return {"请输入确认登录密码", 2};
        // A mismatch is reported before the characters of the new password are tested.
        if (newPassword != confirmation)
            return {"原新密码与确认密码不同,请重新输入", 1};
        if (unusable(newPassword))
            return {bad, 1};
    }
    return {};
}

std::string CheckNewName(const std::string& trimmedName) {
    if (trimmedName.empty())
        return "请输入一个新的名称";
    // The name is appended to a folder path, so separators, control characters, "." and ".." are
    // refused.
    if (trimmedName.find_first_of("/\\") != std::string::npos || ContainsControlChars(trimmedName) ||
        trimmedName == "." || trimmedName == "..")
        return "请不要输入非法字符";
    return {};
}

TFileOperations::TFileOperations(TFileOpsSession& session, TFileOpsUi& ui, TTransferOperations& transfers,
                                 TRemoteTree& tree, TTransferResults& results, const TConfigOptions& options)
    : session_(session), ui_(ui), transfers_(transfers), tree_(tree), results_(results), options_(options) {}

bool TFileOperations::NotConnected() {
    if (session_.IsConnected())
        return false;
    ui_.Info(kNotConnected, "提示");
    return true;
}

bool TFileOperations::WalkBusy(const std::string& message) {
    // It only reports when a walk runs, and names that walk's operation.
    if (!transfers_.Walk().Running())
        return false;
    ui_.Info("正在" + WalkOperationName(transfers_.Walk().Operation()) + message, "提示");
    return true;
}

bool TFileOperations::DeleteItems(std::vector<std::string> folders, std::vector<std::string> files,
                                  bool requireConnection, bool confirm,
                                  std::vector<std::string>& filteredOut) {
    if (requireConnection && NotConnected())
        return false;
    if (WalkBusy(",暂不能进行此操作,请完成后再试。"))
        return false;
    // Paths under another selected folder move to filteredOut, so nothing is deleted twice.
    FilterNestedPaths(folders, files, filteredOut);
    // The root can never be removed; a selection holding it deletes nothing.
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                                 [](const std::string& f) { return NormalizeListPath(f) == "/"; }),
                  folders.end());
    if (folders.empty() && files.empty()) {
        ui_.Info("没有任何文件和目录可删除", "提示");
        return false;
    }
    const std::string message = DeleteSummary(folders, files);
    // A question is asked only when the caller wants one and the options require it.
    if (confirm && options_.IsDeleteServerFileConfirm &&
        !ui_.AskOkCancel(message + "你确定要删除吗?", "提示"))
        return false;
    if (requireConnection && NotConnected())
        return false;
    // Files are queued in reverse selection order, before any folder walk starts.
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        session_.DeleteFile(*it);
    // This is set before the walk so that refusals caused by this delete reach the results.
    collecting_ = true;
    if (!folders.empty())
        transfers_.Walk().RecursiveRemoteWalk(folders, TWalkOperation::DeleteAll, requireConnection, "");
    // Deleted runs once the commands are queued, not when the server has confirmed them.
    if (Deleted)
        Deleted(folders, files);
    return true;
}

bool TFileOperations::DeleteKnownTree(std::vector<std::string> folders, std::vector<std::string> files) {
    if (NotConnected())
        return false;
    if (folders.empty() && files.empty()) {
        ui_.Info("你没有选择任何文件和目录。", "提示");
        return false;
    }
    std::vector<std::string> dropped;
    FilterNestedPaths(folders, files, dropped);
    if (options_.IsDeleteServerFileConfirm && !ui_.AskYesNo("你确定要删除被选择的文件和全部目录吗?", "询问"))
        return false;
    if (NotConnected())
        return false;
    collecting_ = true;
    // Only what the tree view shows is deleted: an entry without a node is skipped.
    for (const std::string& path : files)
        if (TRemoteNode* node = tree_.FindNode(path); node && !node->IsFolder())
            session_.DeleteFile(path);
    for (const std::string& path : folders) {
        TRemoteNode* node = tree_.FindNode(path);
        // Missing nodes, non-folders and the root are skipped.
        if (!node || !node->IsFolder() || node == tree_.Root())
            continue;
        std::vector<TRemoteNode*> below;
        // Children are collected in pre-order, and deleting in reverse removes deeper entries
        // first. For /a holding /a/b, which holds /a/b/c, below is [b, c]: c is deleted, then b,
        // and then /a is removed.
        std::function<void(TRemoteNode*)> collect = [&](TRemoteNode* n) {
            for (auto& c : n->Children) {
                if (c->Attr.Kind != kFileKindFile && c->Attr.Kind != kFileKindDirectory)
                    continue;
                below.push_back(c.get());
                collect(c.get());
            }
        };
        collect(node);
        for (auto it = below.rbegin(); it != below.rend(); ++it) {
            const std::string p = tree_.NodePath(*it);
            if ((*it)->IsFolder())
                session_.RemoveDir(p);
            else
                session_.DeleteFile(p);
        }
        session_.RemoveDir(tree_.NodePath(node));
    }
    return true;
}

TOpCheck TFileOperations::Rename(const std::string& oldPath, const std::string& newName) {
    if (NotConnected())
        return {};
    const std::string name = Trim(newName);
    if (std::string why = CheckNewName(name); !why.empty())
        return {false, why};
    if (WalkBusy(",暂不能重命名文件和目录。"))
        return {};
    // Only the last component is compared, after trimming.
    if (name == LastName(oldPath))
        return {false, "新名称与源名称不能相同"};
    // The new name stays in the same parent folder: "/x/old" with name "new" becomes "/x/new".
    session_.RenameRaw(oldPath, ParentRemotePath(oldPath, true) + name);
    return {true, {}};
}

TOpCheck TFileOperations::MakeDir(const std::string& folder, const std::string& name) {
    if (NotConnected())
        return {};
    const std::string n = Trim(name);
    if (std::string why = CheckNewName(n); !why.empty())
        return {false, why};
    session_.MakeDir(WithSlash(folder) + n);
    return {true, {}};
}

TOpCheck TFileOperations::NewFile(const std::string& folder, const std::string& name, bool edit) {
    if (NotConnected())
        return {};
    const std::string n = Trim(name);
    if (std::string why = CheckNewName(n); !why.empty())
        return {false, why};
    // A local empty file of this name is made, so the name must also be usable on the local disk.
    if (!UnsafeLocalNameReason(n).empty())
        return {false, "请不要输入非法字符"};
    const std::string temp = ui_.NewOperationFolder();
    if (temp.empty()) {
        ui_.Info("无法创建临时文件夹。", "提示");
        return {};
    }
    const std::string local = temp + "/" + n;
    const std::string remote = WithSlash(folder) + n;
    // The queue runs in this order: create an empty local file, upload it, then delete the local
    // copy. When editing, the file is downloaded again and opened with "remote|local".
    session_.AddLocalCommand(LocalCommandText(TLocalCommand::CreateEmptyFile, local));
    session_.Store(local, remote);
    session_.AddLocalCommand(LocalCommandText(TLocalCommand::DeleteLocalFile, local));
    if (edit) {
        session_.Retrieve(local, remote);
        session_.AddLocalCommand(LocalCommandText(TLocalCommand::OpenEditor, remote + "|" + local));
    }
    return {true, {}};
}

TOpCheck TFileOperations::Move(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                               const std::string& targetText) {
    if (NotConnected())
        return {};
    if (WalkBusy(",暂不能移动文件和目录。"))
        return {};
    const std::string text = Trim(targetText);
    if (text.empty())
        return {false, "请输入或选择一个远程路径"};
    // Only an absolute target path is accepted.
    if (text[0] != '/' || ContainsControlChars(text))
        return {false, "请输入或选择一个远程路径"};
    const std::string target = WithSlash(text);
    if (options_.IsMoveServerFileConfirm && !ui_.AskYesNo("你确定要移动到<" + target + ">吗？", "询问"))
        return {};
    if (NotConnected())
        return {};
    // Example: moving folder "/a" to "/a/b/" is logged and skipped. Files get no such test.
    for (const std::string& f : folders) {
        // A folder cannot go into itself or below itself: the server would refuse or loop.
        if (IsRemotePathInside(target, f)) {
            ui_.Log("< 不能把目录 " + f + " 移动到它自己里面");
            continue;
        }
        session_.Rename(f, target);
    }
    for (const std::string& f : files)
        session_.Rename(f, target);
    return {true, {}};
}

bool TFileOperations::ApplyAttributes(const std::vector<std::string>& folders,
                                      const std::vector<std::string>& files, const std::string& mode,
                                      bool recursive) {
    // An invalid mode returns false without a message.
    if (!ValidPermissionText(mode))
        return false;
    if (recursive) {
        if (WalkBusy(",暂不能进行此操作,请完成后再试。"))
            return false;
        if (NotConnected())
            return false;
        // Files change at once. Folders change through the walk with ChmodMode, and only walk
        // roots remain after nested folders are dropped.
        for (const std::string& f : files)
            session_.Chmod(f, mode);
        std::vector<std::string> roots = folders, none, dropped;
        FilterNestedPaths(roots, none, dropped);
        // The folders themselves change last, when the walk has been through them.
        collecting_ = true;
        transfers_.ChmodMode = mode;
        if (!roots.empty())
            transfers_.Walk().RecursiveRemoteWalk(roots, TWalkOperation::Chmod, true, "");
        return true;
    }
    if (NotConnected())
        return false;
    for (const std::string& f : folders)
        session_.Chmod(f, mode);
    for (const std::string& f : files)
        session_.Chmod(f, mode);
    return true;
}

bool TFileOperations::RefreshTrees(std::vector<std::string> folders) {
    if (!session_.IsConnected())
        return false;
    if (WalkBusy(",暂不能进行此操作,请完成后再试。"))
        return false;
    std::vector<std::string> none, dropped;
    FilterNestedPaths(folders, none, dropped);
    if (folders.empty()) {
        ui_.Info("请至少选择一个目录。", "提示");
        return false;
    }
    if (!ui_.AskOkCancel("通过智能目录过滤有以下目录将从服务器刷新所有子目录:\r\n" + Lines(folders) +
                             "\r\n以下目录被过滤:\r\n" + Lines(dropped),
                         "提示"))
        return false;
    if (NotConnected())
        return false;
    // The result is whether the walk started.
    return transfers_.Walk().RecursiveRemoteWalk(folders, TWalkOperation::ListAll, true, "");
}

std::vector<std::string> TFileOperations::EmptyFolders(const std::vector<std::string>& folders) const {
    std::vector<std::string> out;
    // A folder is empty when it has no file or folder child, whatever other kinds it holds.
    auto empty = [](const TRemoteNode* n) {
        return std::none_of(n->Children.begin(), n->Children.end(), [](const auto& c) {
            return c->Attr.Kind == kFileKindFile || c->Attr.Kind == kFileKindDirectory;
        });
    };
    // The selected folder and every folder below it in the tree are checked, each of them listed
    // when it has no file or folder child.
    std::function<void(TRemoteNode*)> visit = [&](TRemoteNode* n) {
        if (empty(n))
            out.push_back(tree_.NodePath(n));
        for (auto& c : n->Children)
            if (c->IsFolder())
                visit(c.get());
    };
    for (const std::string& f : folders)
        if (TRemoteNode* node = tree_.FindNode(f); node && node->IsFolder())
            visit(node);
    return out;
}

bool TFileOperations::RefreshEmptyFolders(std::vector<std::string> folders, bool walk) {
    if (NotConnected())
        return false;
    if (walk && WalkBusy(",暂不能进行此操作,请完成后再试。"))
        return false;
    std::vector<std::string> none, dropped;
    FilterNestedPaths(folders, none, dropped);
    if (folders.empty()) {
        ui_.Info("请至少选择一个目录.", "提示");
        return false;
    }
    const std::vector<std::string> empty = EmptyFolders(folders);
    if (empty.empty()) {
        ui_.Info("没有任何空子目录。", "提示");
        return false;
    }
    // Above 30 folders, only the count is shown.
    const std::string list = empty.size() > 30 ? Format("总共%d个空目录", static_cast<int>(empty.size()))
                                               : "将有以下空目录将被刷新:\r\n" + Lines(empty);
    if (!ui_.AskOkCancel(list, "询问"))
        return false;
    // With walk set, the folders are listed recursively; otherwise one LIST is sent per folder.
    if (walk)
        return transfers_.Walk().RecursiveRemoteWalk(empty, TWalkOperation::ListAll, true, "");
    for (const std::string& f : empty)
        session_.List(f);
    return true;
}

void TFileOperations::ChangePassword(const std::string& oldPassword, const std::string& newPassword) {
    if (NotConnected())
        return;
    session_.ChangePassword(oldPassword, newPassword);
}

void TFileOperations::CommandDone(const std::string& verb, int code, bool ok, const std::string& params) {
    const std::string v = ToUpperAscii(verb);
    if (v == "MKD") {
        // The success and failure notices each depend on their own option.
        if (ok && options_.IsServerMakeDirSuccessTip)
            ui_.TrayBalloon("新建文件夹成功", "新建目录<" + params + ">成功\r\n" + NowText(), 3000, false);
        else if (!ok && options_.IsServerMakeDirFailureTip)
            ui_.TrayBalloon("新建文件夹失败", "新建目录<" + params + ">失败\r\n" + NowText(), 3000, true);
    } else if (v == "SITE" && StartsWithNoCase(params, "PSWD")) {
        if (ok) {
            ui_.Log("< 登录密码修改成功");
            if (options_.IsServerLoginPasswordChangeSuccessTip)
                ui_.TrayBalloon("密码修改成功", "登录密码修改成功,请牢记\r\n" + NowText(), 3000, false);
        } else {
            ui_.Log("< 登录密码修改失败");
            if (options_.IsServerLoginPasswordChangeFailureTip)
                ui_.TrayBalloon("密码修改失败", "登录密码修改失败,请检查用户是否有修改权限\r\n" + NowText(),
                                3000, true);
        }
    }
    // Only failures are recorded, and only while an operation collects them.
    if (collecting_ && !ok &&
        (v == "DELE" || v == "RMD" || (v == "SITE" && StartsWithNoCase(params, "CHMOD")))) {
        const std::string what = v == "DELE" ? "删除文件失败" : v == "RMD" ? "删除目录失败" : "修改属性失败";
        std::string path = params;
        if (v == "SITE") { // "CHMOD mode path"
            // The path follows the space after the mode: in "CHMOD 755 /a/b" that space is at 9,
            // which gives "/a/b".
            const size_t second = params.find(' ', 6);
            path = second == std::string::npos ? params : params.substr(second + 1);
        }
        results_.AddRefused(path, what + " (" + std::to_string(code) + ")");
        ui_.ResultsAdded();
    }
    // Collecting ends only when no walk runs and the session has nothing queued.
    if (collecting_ && !transfers_.Walk().Running() && session_.IsIdle())
        collecting_ = false;
}

} // namespace tarnwick
