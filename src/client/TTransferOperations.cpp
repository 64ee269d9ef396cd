/*
 * Fills the session's queue from selections. The download, upload and upload-selection entries
 * check the connection and whether a walk or scan is busy, and some ask the user. They reset the
 * overwrite decision while the session is idle, then queue single files inside a
 * QueueUpdates(true/false) bracket. Folders go on to the recursive walk, which calls WalkEntry per
 * entry, or to the disk scanner, which calls ScanFolder and ScanFile with its root. Those
 * callbacks read the target and flags that QueueUploads stored. Open and edit download each file
 * into a fresh folder and queue a local command after it.
 */
#include "client/TTransferOperations.h"

#include <filesystem>
#include <system_error>

#include "client/LocalTargetPath.h"
#include "client/RemotePath.h"
#include "client/TRemoteNode.h"
#include "common/StringUtils.h"
#include "session/TLocalCommands.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {
const char* const kNotLoggedIn = "你还没有登录服务器。";
const char* const kScanning = "正在搜索中请稍后。";
const char* const kHint = "提示";

// The separator is added only when missing: "/a" becomes "/a/", "/a/" is kept, and "" becomes the
// lone separator.
std::string WithSeparator(const std::string& path, char sep) {
    return !path.empty() && path.back() == sep ? path : path + sep;
}

// The prefix must end in a separator, so "/ab/x" is not inside "/a". The path must also be longer
// than the prefix, so "/a" or "/a/" is never inside "/a": "/a/" has size 3, which is not greater
// than 3.
bool LiesInside(const std::string& path, const std::string& folder) {
    const char sep = '/';
    const std::string prefix = WithSeparator(folder, sep);
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

// Lines are joined with CRLF and the trailing one is cut off; an empty list gives "".
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines)
        text += l + "\r\n";
    if (!text.empty())
        text.resize(text.size() - 2);
    return text;
}
} // namespace

void FilterNestedPaths(std::vector<std::string>& folders, std::vector<std::string>& files,
                       std::vector<std::string>& filteredOut) {
    // Both file systems here tell letter case apart, so the comparison does too: otherwise
    // selecting "/A" would silently drop a selected "/a/x".
    const std::vector<std::string> selected = folders;
    auto nested = [&](const std::string& p) {
        for (const auto& f : selected)
            if (LiesInside(p, f))
                return true;
        return false;
    };
    // Kept entries are moved into the new list; dropped entries are copied to filteredOut before
    // the old list is replaced.
    auto filter = [&](std::vector<std::string>& list) {
        std::vector<std::string> kept;
        for (auto& p : list) {
            if (nested(p))
                filteredOut.push_back(p);
            else
                kept.push_back(std::move(p));
        }
        list = std::move(kept);
    };
    filter(folders);
    filter(files);
}

TTransferOperations::TTransferOperations(TTransferSession& session, TTransferPrompts& prompts,
                                         TTransferHost& host, TRemoteTree& tree, TOverwriteDecision& decision,
                                         const TTransferOptions& options, TDiskScanner::Post post)
    : session_(session), prompts_(prompts), host_(host), decision_(decision), options_(options),
      walk_(tree, *this), scanner_(*this, std::move(post)) {}

TTransferOperations::~TTransferOperations() {
    // The scanner is stopped before the members go away, since this object is its listener.
    scanner_.Stop();
}

// ---- downloads ----------------------------------------------------------------------------------

bool TTransferOperations::EnsureLocalTarget(const std::string& target) {
    // An empty or relative target is refused before anything is created. create_directories
    // reports no error for an existing folder, and the is_directory check catches a target that
    // exists as a file.
    if (target.empty() || !fs::path(target).is_absolute()) {
        prompts_.Info("本地路径不是有效路径。", kHint);
        return false;
    }
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec || !fs::is_directory(target, ec)) {
        prompts_.Info("路径 " + target + " 创建失败。", kHint);
        return false;
    }
    return true;
}

bool TTransferOperations::DownloadItems(std::vector<std::string> folders, std::vector<std::string> files,
                                        bool withMdtm, bool requireConnection, bool confirm, bool resume,
                                        const std::string& localTarget,
                                        std::vector<std::string>& filteredOut) {
    // Checks run in order: connection, empty selection, nesting filter, busy walk, local target,
    // question, connection again. filteredOut is already filled when a later check fails.
    if (requireConnection && !session_.IsConnected()) {
        prompts_.Info(kNotLoggedIn, kHint);
        return false;
    }
    if (folders.empty() && files.empty()) {
        prompts_.Info("没有任何文件和目录。", kHint);
        return false;
    }
    FilterNestedPaths(folders, files, filteredOut);
    if (walk_.Running()) {
        prompts_.Info(WalkBusyMessage(walk_.Operation()), kHint);
        return false;
    }
    if (!EnsureLocalTarget(localTarget))
        return false;
    // Each list names up to 10 entries and gives a count above that, so 11 files appear as a
    // count.
    if (confirm && options_.IsDownloadConfirm) {
        std::string list;
        if (!files.empty())
            list += files.size() <= 10 ? "有以下文件将被下载: \r\n" + JoinLines(files)
                                       : "有 " + std::to_string(files.size()) + " 个文件将被下载;";
        if (!folders.empty())
            list += folders.size() <= 10
                        ? "\r\n\r\n通过智能目录过滤后，有以下目录将从服务器下载(包括他们的所有子目录):\r\n" +
                              JoinLines(folders)
                        : "\r\n\r\n有 " + std::to_string(folders.size()) + " 个目录将被下载;";
        if (!filteredOut.empty())
            list += "\r\n以下目录被过滤:\r\n" + JoinLines(filteredOut);
        if (!prompts_.AskOkCancel(
                "目标路径: " + localTarget + "\r\n\r\n" + list + "\r\n\r\n你确定要<下载>吗?", kHint))
            return false;
    }
    // Checked again because the question waits on the user, and the connection can drop meanwhile.
    if (requireConnection && !session_.IsConnected()) {
        prompts_.Info(kNotLoggedIn, kHint);
        return false;
    }
    // The decision is reset only for an idle session, so a batch added to a running queue leaves
    // it as it is.
    if (session_.IsIdle())
        decision_.Reset();
    // Only the single files fall inside this bracket; the walk queues folder contents later,
    // through QueueUpdates.
    session_.QueueUpdates(true);
    for (const std::string& file : files) {
        // A refused name is reported and skipped, and the rest of the files still queue.
        const TLocalPathResult local = BuildLocalPath(localTarget, {LastName(file)});
        if (!local.Ok) {
            prompts_.NameRefused(file, local.Component, local.Reason);
            continue;
        }
        // Size -1 leaves the size unknown to the queue entry.
        session_.Retrieve(local.Path, file, 0, withMdtm, true, resume, -1);
    }
    session_.QueueUpdates(false);
    if (!folders.empty())
        walk_.RecursiveRemoteWalk(folders, resume ? TWalkOperation::DownloadResume : TWalkOperation::Download,
                                  requireConnection, localTarget);
    return true;
}

bool TTransferOperations::DownloadSelection(const std::vector<std::string>& folders,
                                            const std::vector<std::string>& files,
                                            const std::string& localTarget) {
    std::vector<std::string> filteredOut;
    // DownloadSelection turns on modification time, the connection check, confirmation and resume.
    // The history gets the caller's unfiltered lists, since DownloadItems works on copies.
    if (!DownloadItems(folders, files, true, true, true, true, localTarget, filteredOut))
        return false;
    host_.RecordHistory(kHistoryDownload, localTarget, folders, files);
    return true;
}

// ---- uploads ------------------------------------------------------------------------------------

void TTransferOperations::QueueUploads(const std::vector<std::string>& files,
                                       const std::vector<std::string>& folders, const std::string& target,
                                       bool withMdtm, bool withSize) {
    session_.QueueUpdates(true);
    for (const std::string& file : files) {
        std::error_code ec;
        // When the size cannot be read, -1 is queued instead of the error value of file_size.
        const auto size = static_cast<int64_t>(fs::file_size(file, ec));
        session_.Store(file, target + fs::path(file).filename().string(), 0, withMdtm, withSize,
                       ec ? -1 : size);
    }
    session_.QueueUpdates(false);
    std::vector<std::string> roots;
    for (const std::string& folder : folders) {
        std::error_code ec;
        // The file system's root itself is never uploaded.
        const fs::path p = fs::path(folder).lexically_normal();
        if (fs::is_directory(p, ec) && p.has_filename() && p != p.root_path())
            roots.push_back(p.string());
        else if (fs::is_directory(p, ec) && p.parent_path().has_filename())
            roots.push_back(p.parent_path().string()); // "/x/" names the folder x
    }
    // Without folders the scanner is not started and the stored upload settings stay as they were.
    if (roots.empty())
        return;
    // The scan callbacks read these values. The callers refuse folder uploads while a scan runs,
    // so a running scan keeps its target.
    uploadTarget_ = target;
    uploadWithMdtm_ = withMdtm;
    uploadWithSize_ = withSize;
    TDiskScanOptions scan;
    scan.IncludeHidden = options_.IsUploadHiddenFile;
    scan.FollowFileLinks = options_.IsUploadFollowLinks;
    // Upload items are disabled only when Start reports a start; ScanDone enables them again.
    if (scanner_.Start(std::move(roots), std::move(scan)))
        host_.UploadItemsEnabled(false);
}

bool TTransferOperations::UploadItems(std::vector<std::string> files, std::vector<std::string> folders,
                                      bool recordHistory, bool withMdtm, bool requireConnection,
                                      bool /*filtered*/, bool withSize, const std::string& remoteTarget) {
    if (requireConnection && !session_.IsConnected()) {
        prompts_.Info(kNotLoggedIn, kHint);
        return false;
    }
    // Only folder uploads wait for the scanner, so a batch of files still queues during a scan.
    // The history receives the lists as filtered in place, under the slash-ended target.
    if (scanner_.Running() && !folders.empty()) {
        prompts_.Info(kScanning, kHint);
        return false;
    }
    const std::string target = WithSlash(remoteTarget);
    if (session_.IsIdle())
        decision_.Reset();
    std::vector<std::string> filteredOut;
    FilterNestedPaths(folders, files, filteredOut);
    QueueUploads(files, folders, target, withMdtm, withSize);
    if (recordHistory)
        host_.RecordHistory(kHistoryUpload, target, folders, files);
    return true;
}

bool TTransferOperations::UploadSelection(const std::vector<std::string>& files,
                                          const std::vector<std::string>& folders, bool withSize,
                                          const std::string& remoteTarget, bool withMdtm, bool filtered) {
    // Unlike UploadItems, this path refuses during any scan, asks the user and does not filter
    // nested paths. The connection is checked again after the question.
    if (!session_.IsConnected()) {
        prompts_.Info(kNotLoggedIn, kHint);
        return false;
    }
    if (scanner_.Running()) {
        prompts_.Info(kScanning, kHint);
        return false;
    }
    if (options_.IsUploadConfirm &&
        !prompts_.AskYesNo("目标路径: " + remoteTarget + "\r\n\r\n你确定要把所选文件或目录<上传>吗?", "询问"))
        return false;
    if (!session_.IsConnected()) {
        prompts_.Info(kNotLoggedIn, kHint);
        return false;
    }
    if (session_.IsIdle())
        decision_.Reset();
    QueueUploads(files, folders, WithSlash(remoteTarget), withMdtm, withSize);
    if (!filtered)
        host_.RecordHistory(kHistoryUpload, WithSlash(remoteTarget), folders, files);
    return true;
}

void TTransferOperations::ScanFolder(const std::string& root, const std::string& folder) {
    // The root's own name is the first remote component, as for downloads.
    const fs::path base = fs::path(root).parent_path();
    const std::string relative = fs::path(folder).lexically_relative(base).generic_string();
    if (relative.empty() || relative == "." || relative.rfind("..", 0) == 0)
        return;
    session_.MakeDir(uploadTarget_ + relative);
}

void TTransferOperations::ScanFile(const std::string& root, const std::string& path, int64_t size) {
    // Uses the same relative rule as ScanFolder: "/home/u/pics/a.jpg" under root "/home/u/pics" is
    // stored at uploadTarget_ + "pics/a.jpg".
    const fs::path base = fs::path(root).parent_path();
    const std::string relative = fs::path(path).lexically_relative(base).generic_string();
    if (relative.empty() || relative.rfind("..", 0) == 0)
        return;
    session_.Store(path, uploadTarget_ + relative, 0, uploadWithMdtm_, uploadWithSize_, size);
}

void TTransferOperations::ScanSkippedLink(const std::string&, const std::string& path) {
    host_.Log("< 符号链接未上传: " + path);
}

void TTransferOperations::ScanDone(int unreadable) {
    // The count is logged only when positive; the upload items are enabled either way.
    if (unreadable > 0)
        host_.Log(Format("< %d 个本地文件夹无法读取, 已跳过。", unreadable));
    host_.UploadItemsEnabled(true);
}

// ---- open and edit ------------------------------------------------------------------------------

void TTransferOperations::TemporaryCopies(const std::vector<TRemoteFile>& files, bool edit) {
    // Without a connection the call returns silently, with no notice.
    if (!session_.IsConnected())
        return;
    std::vector<std::string> edited;
    std::string lastFolder;
    for (const TRemoteFile& f : files) {
        // The limit is in KB and is widened before multiplying: 1024 allows 1048576 bytes. An
        // unknown size of -1 always passes, and plain opening has no limit.
        if (edit && f.Size > static_cast<int64_t>(options_.EditFileMaxValue) * 1024) {
            prompts_.Info(Format("当前编辑的文件大小为：%s,大于设定的最大编辑大小，暂时无法编辑\r\n\r\n"
                                 "你可以在系统配置中调整文件编辑最大尺寸后再进行编辑。",
                                 FormatSize(f.Size).c_str()),
                          "无法编辑");
            continue;
        }
        // Each copy gets a folder of its own: two files of the same name never share a path.
        const std::string folder = host_.NewOperationFolder();
        // A missing folder ends the whole loop and the method, so the history step below is
        // skipped as well.
        if (folder.empty()) {
            host_.Log("< 无法创建临时文件夹。");
            return;
        }
        const TLocalPathResult local = BuildLocalPath(folder, {LastName(f.Path)});
        if (!local.Ok) {
            prompts_.NameRefused(f.Path, local.Component, local.Reason);
            continue;
        }
        // The local command is queued right after the file's own download.
        session_.Retrieve(local.Path, f.Path, kTagTemporaryCopy, false, false, false, f.Size);
        if (edit) {
            // The editor command carries the remote path and the local copy, joined by '|'.
            session_.AddLocalCommand(LocalCommandText(TLocalCommand::OpenEditor, f.Path + "|" + local.Path));
            edited.push_back(f.Path);
            lastFolder = folder;
        } else {
            session_.AddLocalCommand(LocalCommandText(TLocalCommand::OpenLocalFile, local.Path));
        }
    }
    // The history entry names only the last edited file's folder as its target.
    if (edit && !edited.empty())
        host_.RecordHistory(kHistoryEdit, lastFolder, {}, edited);
}

void TTransferOperations::OpenRemoteFiles(const std::vector<TRemoteFile>& files) {
    TemporaryCopies(files, false);
}

void TTransferOperations::EditRemoteFiles(const std::vector<TRemoteFile>& files) {
    TemporaryCopies(files, true);
}

// ---- stop ---------------------------------------------------------------------------------------

void TTransferOperations::StopAll() {
    // The upload items are enabled again here whenever a running scan is stopped. StopAll and
    // Disconnected differ only in the argument given to the walk's Stop.
    if (scanner_.Running()) {
        scanner_.Stop();
        host_.UploadItemsEnabled(true);
    }
    walk_.Stop(true);
}

void TTransferOperations::Disconnected() {
    if (scanner_.Running()) {
        scanner_.Stop();
        host_.UploadItemsEnabled(true);
    }
    walk_.Stop(false);
}

// ---- the walk's per-entry actions ---------------------------------------------------------------

bool TTransferOperations::IsConnected() {
    return session_.IsConnected();
}
void TTransferOperations::List(const std::string& path) {
    session_.List(path);
}
void TTransferOperations::RemoveDir(const std::string& path) {
    session_.RemoveDir(path);
}

void TTransferOperations::ChmodFolder(const std::string& path) {
    session_.Chmod(path, ChmodMode);
}
void TTransferOperations::QueueUpdates(bool suspended) {
    session_.QueueUpdates(suspended);
}

bool TTransferOperations::WalkEntry(TWalkOperation operation, const std::string& parameter,
                                    const TWalkEntry& entry) {
    // WalkEntry returns false only for downloads, when a name is refused or a local folder cannot
    // be made. Delete walks remove only files here; folders go through RemoveDir.
    switch (operation) {
    case TWalkOperation::ListAll:
        return true;
    case TWalkOperation::DeleteAll:
        if (!entry.Folder)
            session_.DeleteFile(entry.Path);
        return true;
    case TWalkOperation::FilteredDelete:
        // While no match hook is set, a filtered delete removes nothing.
        if (!entry.Folder && FilteredDeleteMatch && FilteredDeleteMatch(entry))
            session_.DeleteFile(entry.Path);
        return true;
    case TWalkOperation::Download:
    case TWalkOperation::DownloadResume: {
        // For downloads, the parameter is the local target and the entry's names are appended
        // below it.
        const TLocalPathResult local = BuildLocalPath(parameter, entry.Names);
        if (!local.Ok) {
            prompts_.NameRefused(entry.Path, local.Component, local.Reason);
            return false; // a refused folder is not walked: nothing below it could be placed
        }
        if (entry.Folder) {
            std::error_code ec;
            fs::create_directories(local.Path, ec);
            if (ec) {
                host_.Log("< 创建本地文件夹 " + local.Path + " 失败: " + ec.message());
                return false;
            }
            return true;
        }
        session_.Retrieve(local.Path, entry.Path, 0, true, true, operation == TWalkOperation::DownloadResume,
                          entry.Node ? entry.Node->Attr.Size : -1);
        return true;
    }
    case TWalkOperation::Chmod:
        if (!entry.Folder) // folders change once the walk is through them (ChmodFolder)
            session_.Chmod(entry.Path, ChmodMode);
        return true;
    case TWalkOperation::UsedSpace:
    case TWalkOperation::Search:
        // These operations are only passed to the hook and do nothing while it is unset.
        if (OtherWalkEntry)
            OtherWalkEntry(operation, entry);
        return true;
    }
    return true;
}

void TTransferOperations::WalkCompleted(TWalkOperation operation) {
    host_.WalkCompleted(operation);
}

void TTransferOperations::WalkTooDeep(const std::string& path) {
    host_.Log("< 目录层次太深, 未继续: " + path);
}

} // namespace tarnwick
