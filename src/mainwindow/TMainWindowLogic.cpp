/*
 * Binds one FTP session's engine events to the main window. Attach subscribes handlers that write
 * to the log, queue, label and remote-tree surfaces and pass connection steps to flow_; Detach
 * drops them again. During a transfer, transfer_ keeps the progress and speed text, the tree marks
 * the file and the folders above it, and view_.TransferNode and TransferListNode name the rows
 * that SpeedTick and AnimationTick repaint. The other methods serve window commands and answer the
 * remote view's callbacks by forwarding to the surfaces or the session.
 */
#include "mainwindow/TMainWindowLogic.h"

#include <algorithm>
#include <cctype>

#include "client/RemotePath.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/log/MessagePane.h"

namespace tarnwick {

// view_ gets this object as its host, so its callbacks land in the forwarding methods at the end
// of this file; flow_ shares state_ and view_.
TMainWindowLogic::TMainWindowLogic(TQFtpClient& session, const TWindowSurfaces& surfaces, UiPrompts& prompts,
                                   TConnectStores& stores, TWindowOptions& options)
    : session_(session), surfaces_(surfaces), prompts_(prompts), options_(options), view_(*this, options),
      flow_(session, state_, view_, surfaces, prompts, stores, options),
      transfer_(surfaces.Transfer, options) {}

// Detach runs before the members go, because every handler added by Attach captures this.
TMainWindowLogic::~TMainWindowLogic() {
    Detach();
}

void TMainWindowLogic::Attach() {
    Subscribe(&TQFtpClient::OnConnecting, [this](TQFtpClient& c) {
        surfaces_.Log.AppendLog(Format("< Connecting %s server,port %d,later on...",
                                       c.Settings().Host.c_str(), c.Settings().Port),
                                TLogColour::Blue, false);
    });
    Subscribe(&TQFtpClient::OnProxyConnecting, [this](TQFtpClient& c) {
        surfaces_.Log.AppendLog(Format("< Connecting %s proxy server,port %d,later on...",
                                       c.Settings().ProxyHost.c_str(), c.Settings().ProxyPort),
                                TLogColour::Blue, false);
    });
    Subscribe(&TQFtpClient::OnProxyConnected, [this](TQFtpClient&) {
        surfaces_.Log.AppendLog("< Connection proxy server is successed.", TLogColour::Blue, false);
    });
    Subscribe(&TQFtpClient::OnProxyFailed, [this](TQFtpClient&) {
        surfaces_.Log.AppendLog("< Connection proxy server is failure.", TLogColour::Blue, false);
    });
    Subscribe(&TQFtpClient::OnConnect, [this](TQFtpClient&, bool ok, int) { flow_.OnConnect(ok); });
    Subscribe(&TQFtpClient::OnTlsHandshakeDone,
              [this](TQFtpClient&, bool& accept) { flow_.OnTlsHandshakeDone(accept); });
    Subscribe(&TQFtpClient::OnLogin, [this](TQFtpClient&, bool ok) { flow_.OnLogin(ok); });
    // A transfer display that is still active is closed first, so it does not outlast the
    // connection.
    Subscribe(&TQFtpClient::OnDisconnect, [this](TQFtpClient&) {
        if (transfer_.Active())
            transfer_.End();
        flow_.OnDisconnect();
    });
    Subscribe(&TQFtpClient::OnLog, [this](TQFtpClient&, const std::string& line) { OnLog(line); });
    Subscribe(&TQFtpClient::OnListStart,
              [this](TQFtpClient&, const std::string& path) { view_.OnListStart(path); });
    Subscribe(&TQFtpClient::OnListEnd, [this](TQFtpClient&, const std::string& path) {
        view_.OnListEnd(path);
        transfer_.ListEnd();
        surfaces_.Remote.ListingProgress(path, -1);
    });
    // Progress events carry no path, so the client's current directory names the folder whose
    // listing is growing.
    Subscribe(&TQFtpClient::OnListProgress, [this](TQFtpClient& c, int, int64_t bytes) {
        transfer_.ListProgress(bytes);
        view_.OnListProgress(c.CurrentDir(), bytes);
        surfaces_.Remote.ListingProgress(c.CurrentDir(), bytes);
        TrafficChanged();
    });
    Subscribe(&TQFtpClient::OnListReceived,
              [this](TQFtpClient&, const TQListingLines& lines, const std::string& path) {
                  view_.OnListingReceived(lines, path);
              });
    Subscribe(&TQFtpClient::OnTransferStart,
              [this](TQFtpClient&, const std::string& remote, bool, int direction, const std::string&,
                     int64_t size, int64_t position) { OnTransferStart(remote, direction, size, position); });
    Subscribe(&TQFtpClient::OnTransferProgress, [this](TQFtpClient&, int direction, int64_t done) {
        transfer_.Progress(direction, done);
        // Only an upload (direction 1, as in OnTransferStart) with a known maximum shows a growing
        // size: the file row's Size becomes the bytes done, so 3 MB into a 10 MB file shows 3 MB.
        if (direction == 1 && view_.TransferNode && transfer_.Maximum() > 0) {
            view_.TransferNode->Attr.Size = done;
            view_.TreeView().NodeChanged(view_.TransferNode);
        }
        TrafficChanged();
    });
    Subscribe(&TQFtpClient::OnTransferEnd,
              [this](TQFtpClient&, const std::string& remote, bool ok, int direction, const std::string&,
                     int64_t, int64_t) { OnTransferEnd(remote, ok, direction); });
    auto queueChanged = [this] {
        surfaces_.Queue.SetQueueHeader(QueueHeader());
        surfaces_.Queue.QueueChanged();
    };
    Subscribe(&TQFtpClient::OnQueueChanged,
              [queueChanged](TQFtpClient&, int, const std::string&, int) { queueChanged(); });
    Subscribe(&TQFtpClient::OnQueueCleared, [queueChanged](TQFtpClient&) { queueChanged(); });
    Subscribe(&TQFtpClient::OnQueueHeadRemoved, [queueChanged](TQFtpClient&, const std::string&, int64_t, int,
                                                               bool, const std::string&) { queueChanged(); });
    Subscribe(&TQFtpClient::OnQueueItemDeleted,
              [queueChanged](TQFtpClient&, int, const std::string&) { queueChanged(); });
    Subscribe(&TQFtpClient::OnCommandSent,
              [this](TQFtpClient&, const std::string&, int64_t, int, bool, const std::string&) {
                  surfaces_.Queue.SetQueueHeader(QueueHeader());
                  TrafficChanged();
              });
    Subscribe(&TQFtpClient::OnCommandWaiting,
              [this](TQFtpClient& c, const std::string&, int seconds, const std::string&) {
                  // The header shows the seconds left before the command timeout: with a timeout
                  // of 60 and 15 seconds waited it reads 45. With the option off, the header is
                  // left unchanged.
                  if (options_.IsShowCommandTimeout)
                      surfaces_.Queue.SetQueueHeader(Format("队列(%d, 命令超时%d秒)",
                                                            static_cast<int>(c.Queue().size()),
                                                            c.Settings().CommandTimeout - seconds));
              });
    // Local commands of the window: each has its handler in the registry. Only ExpandCurrentDir
    // belongs to connecting; the others come with the queue operations.
    localCommands_.Register(
        TLocalCommand::ExpandCurrentDir, [this](TQFtpClient& c, bool, const std::string&) {
            // The current directory's node, or "/" when the client reports none, is expanded in
            // each tree that has it.
            for (int v : {kTreeView, kFolderTree})
                if (TRemoteNode* node = view_.Tree(v).FindNode(c.CurrentDir().empty() ? "/" : c.CurrentDir()))
                    SetExpanded(v, node, true);
            surfaces_.Remote.FocusNode(kFileList, nullptr, false);
        });
    subscriptions_.push_back(localCommands_.Attach(events_));
    Subscribe(&TQFtpClient::OnCommandDone, [this](TQFtpClient&, const std::string& verb, int64_t, int code,
                                                  bool ok, const std::string& params) {
        view_.OnCommandDone(verb, code, ok, params);
        // Folder marks outlive each transfer's end, because MarkTransferNode keeps them when on is
        // false. They are cleared only once the queue is empty.
        if (session_.Queue().empty())
            ClearFolderMarks();
        surfaces_.Queue.SetQueueHeader(QueueHeader());
        TrafficChanged();
    });
}

void TMainWindowLogic::Detach() {
    // The transfer logic stops listening but stays until the logic goes: the queue panel's model
    // still refers to its list until the widgets are deleted.
    if (transfers_)
        transfers_->Detach();
    subscriptions_.clear();
}

void TMainWindowLogic::AttachTransfers(TTransferUi& ui, const std::string& tempRoot) {
    // Replaces any earlier controller. It listens on events_, the same channel as the local
    // command registry, and Detach later stops it without destroying it.
    transfers_ = std::make_unique<TTransferController>(session_, ui, view_.TreeView(), options_, tempRoot);
    transfers_->Attach(events_);
}

void TMainWindowLogic::OnLog(const std::string& text) {
    // The engine may hand over several lines at once.
    size_t start = 0;
    // The loop also runs once at the very end: "a\nb" gives "a" and "b", "a\n" gives "a" and an
    // empty line, and empty text gives one empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        flow_.NoteLogLine(text.substr(start, end - start));
        // Every line reaches the flow, but only lines that FormatLogLine accepts are shown, in the
        // colour it picks.
        if (auto line = FormatLogLine(text.substr(start, end - start), session_.Settings().OtpMode))
            surfaces_.Log.AppendLog(line->Text, line->Colour, false);
        start = end + 1;
    }
}

// --- transfers -------------------------------------------------------------------------------

namespace {
constexpr uint32_t kTransferMarks = kFileFlagUploading | kFileFlagDownloading;

// Sets a node's transfer mark to flag (0: none); repaints its row only when that changes it.
void SetTransferMark(TRemoteTree& tree, TRemoteNode* node, uint32_t flag) {
    // Clears both transfer flags and then ORs in flag: a row marked uploading that gets the
    // downloading flag swaps marks, and flag 0 just removes them.
    const uint32_t flags = (node->Attr.Flags & ~kTransferMarks) | flag;
    if (flags == node->Attr.Flags)
        return;
    node->Attr.Flags = flags;
    tree.NodeChanged(node);
}
} // namespace

void TMainWindowLogic::MarkTransferNode(const std::string& remote, uint32_t flag, bool on) {
    TRemoteTree& tree = view_.TreeView();
    TRemoteNode* node = tree.FindNode(remote);
    // A file is marked itself and its parent starts the folder chain. A folder starts the chain
    // itself. A path missing from the tree starts from the folder found at its parent path.
    TRemoteNode* folder = node && node->IsFolder() ? node : nullptr;
    if (node && !node->IsFolder()) {
        SetTransferMark(tree, node, on ? flag : 0);
        folder = node->Parent;
    } else if (!node) {
        folder = tree.FindNode(ParentRemotePath(remote, false));
    }
    if (!on)
        return; // the folders keep theirs while the transfers below them go on
    // Collects the paths from the start folder up to the topmost node, which has no Parent and is
    // never marked. Folders from the previous chain that are not in this one lose their mark:
    // after a/b/f1 and then a/c/f2, b is cleared, a keeps its mark and c gets one. Paths are kept
    // rather than pointers, so a folder that has since left the tree is skipped.
    std::vector<std::string> chain;
    for (TRemoteNode* n = folder; n && n->Parent; n = n->Parent)
        chain.push_back(tree.NodePath(n));
    for (const std::string& path : markedFolders_)
        if (std::find(chain.begin(), chain.end(), path) == chain.end())
            if (TRemoteNode* old = tree.FindNode(path))
                SetTransferMark(tree, old, 0);
    for (TRemoteNode* n = folder; n && n->Parent; n = n->Parent)
        SetTransferMark(tree, n, flag);
    markedFolders_ = std::move(chain);
}

void TMainWindowLogic::ClearFolderMarks() {
    TRemoteTree& tree = view_.TreeView();
    for (const std::string& path : markedFolders_)
        if (TRemoteNode* node = tree.FindNode(path))
            SetTransferMark(tree, node, 0);
    markedFolders_.clear();
}

void TMainWindowLogic::OnTransferStart(const std::string& remote, int direction, int64_t size,
                                       int64_t position) {
    transfer_.Start(remote, direction, size, position);
    const uint32_t flag = direction == 1 ? kFileFlagUploading : kFileFlagDownloading;
    MarkTransferNode(remote, flag, true);
    // Only a file row becomes TransferNode, so progress, speed text and animation never repaint a
    // folder's row.
    view_.TransferNode = view_.TreeView().FindNode(remote);
    if (view_.TransferNode && view_.TransferNode->IsFolder())
        view_.TransferNode = nullptr;
}

void TMainWindowLogic::OnTransferEnd(const std::string& remote, bool ok, int direction) {
    transfer_.End();
    // The flag argument is ignored because on is false: the file loses its mark, while its folders
    // keep theirs until ClearFolderMarks.
    MarkTransferNode(remote, kTransferMarks, false);
    if (TRemoteNode* node = view_.TreeView().FindNode(remote); node && !node->IsFolder()) {
        node->Attr.StatusText.clear();
        // The uploaded or downloaded flag lies outside kTransferMarks, so later transfer marks
        // leave it in place.
        if (ok)
            node->Attr.Flags |= direction == 1 ? kFileFlagUploaded : kFileFlagDownloaded;
        view_.TreeView().NodeChanged(node);
    }
    view_.TransferNode = nullptr;
    view_.TransferListNode = nullptr;
}

void TMainWindowLogic::SpeedTick() {
    transfer_.SpeedTick();
    // The same status text goes to whichever of the two transfer rows is set, the tree's or the
    // file list's.
    for (auto [node, tree] : {std::pair{view_.TransferNode, &view_.TreeView()},
                              std::pair{view_.TransferListNode, &view_.FileList()}}) {
        if (node) {
            node->Attr.StatusText = transfer_.RowStatus();
            tree->NodeChanged(node);
        }
    }
}

void TMainWindowLogic::AnimationTick(int defaultRowHeight) {
    // With no transfer row on screen, the whole step is skipped, so transfer_ does not advance
    // either.
    if (!view_.TransferNode && !view_.TransferListNode)
        return;
    transfer_.AnimationTick(defaultRowHeight);
    if (view_.TransferNode)
        view_.TreeView().NodeChanged(view_.TransferNode);
    if (view_.TransferListNode)
        view_.FileList().NodeChanged(view_.TransferListNode);
}

// --- closing, labels, commands ---------------------------------------------------------------

TCloseAction TMainWindowLogic::RequestClose(bool trayAvailable) {
    // Close-to-tray applies to every close except one that follows an explicit quit request.
    if (options_.IsCloseWindowToTrayIco && !state_.QuitRequested) {
        if (!trayAvailable)
            return TCloseAction::Minimize; // hiding the only window without a tray would lose it
        prompts_.TrayBalloon("Tarnwick提示", "  已最小化为图标", 3000, kIconInfo);
        return TCloseAction::Hide;
    }
    if (options_.IsExitTipUser && !prompts_.AskYesNo("你确定要退出Tarnwick吗?", "提示")) {
        // A refused exit clears the quit request, so the next close goes to the tray again when
        // that option is on.
        state_.QuitRequested = false;
        return TCloseAction::Refuse;
    }
    state_.Closing = true;
    return TCloseAction::Close;
}

void TMainWindowLogic::SelectionChanged(const std::vector<TRemoteNode*>& selected) {
    const TRemoteView::Stats stats = view_.SelectionStats(selected);
    // The label changes only with a connection or a chosen site type; otherwise it keeps its last
    // text.
    if (session_.IsConnected() || state_.CurrentSiteType != TSiteType::None)
        surfaces_.Labels.SetSelectionLabel(flow_.SelectionText(stats.Folders, stats.Files, stats.Bytes));
}

std::string TMainWindowLogic::RootText() const {
    const std::string& type =
        state_.SampleSystemType.empty() ? session_.SystemType() : state_.SampleSystemType;
    // A sample system type, when set, is used instead of the session's, and "Unknow System" is
    // shown as no system at all.
    const std::string system = type == "Unknow System" ? std::string() : type;
    return RootStaticText(state_.SiteDisplayName, session_.Settings().Host, system);
}

std::string TMainWindowLogic::QueueHeader() const {
    return Format("队列(%d)", static_cast<int>(session_.Queue().size()));
}

bool TMainWindowLogic::RequireConnection() {
    if (session_.IsConnected())
        return true;
    prompts_.InfoBox("你还没有登录服务器。", "提示");
    return false;
}

void TMainWindowLogic::GotoRemotePathCommand() {
    if (!RequireConnection())
        return;
    prompts_.AskText(TTextQuestion::RemotePath, "定位远程文件或文件夹", "如: /Root/Sub",
                     [this](const std::string& answer) {
                         std::string path = answer;
                         // Backslashes become slashes before trimming, so " \Root\Sub " becomes
                         // "/Root/Sub"; an answer that is blank after trimming does nothing.
                         std::replace(path.begin(), path.end(), '\\', '/');
                         path = Trim(path);
                         if (!path.empty())
                             view_.GotoPath(path);
                     });
}

void TMainWindowLogic::GotoLineCommand(int rowCount, std::function<void(int row)> go) {
    prompts_.AskText(TTextQuestion::GotoLine, "转到行",
                     "请输入一个行号:", [this, rowCount, go = std::move(go)](const std::string& answer) {
                         const std::string text = Trim(answer);
                         // Only plain digits pass, so a sign or a blank answer is refused.
                         bool digits = !text.empty();
                         for (char c : text)
                             digits = digits && std::isdigit(static_cast<unsigned char>(c));
                         if (!digits) {
                             prompts_.InfoBox("你输入了一个非法数字.", "错误");
                             return;
                         }
                         // Nine digits at most keep the value below 1,000,000,000, which std::stol
                         // and the int conversion hold without overflow.
                         if (text.size() > 9) {
                             prompts_.InfoBox("你输入的数字位数太长,请输入一个9位以内的数字.", "错误");
                             return;
                         }
                         const long row = std::stol(text);
                         // Input is checked before the row count, so with no rows a bad answer is
                         // still reported while a valid one does nothing.
                         if (rowCount <= 0)
                             return;
                         // 0 and numbers beyond the end go to the last row.
                         go(row <= 0 || row > rowCount ? rowCount : static_cast<int>(row));
                     });
}

// --- TRemoteViewHost -------------------------------------------------------------------------

void TMainWindowLogic::QueueListing(const std::string& path) {
    // A snapshot browsed without a connection is all there is to see: nothing to list.
    if (view_.OpenSnapshotID >= 0 && !session_.IsConnected())
        return;
    session_.List(path, 0);
}

bool TMainWindowLogic::QueueHasListing(const std::string& path) {
    for (const TQQueueEntry& entry : session_.Queue()) {
        const std::string& text = entry.Text;
        // Only entries whose text starts with 'L' or 'C' count, and any of them whose text ends
        // with path is a match.
        if (text.empty() || (text[0] != 'L' && text[0] != 'C'))
            continue;
        if (text.size() >= path.size() && text.compare(text.size() - path.size(), path.size(), path) == 0)
            return true;
    }
    return false;
}

void TMainWindowLogic::FocusNode(int view, TRemoteNode* node, bool select) {
    surfaces_.Remote.FocusNode(view, node, select);
}

void TMainWindowLogic::SetExpanded(int view, TRemoteNode* node, bool expanded) {
    if (node)
        node->Expanded = expanded;
    surfaces_.Remote.SetExpanded(view, node, expanded);
}

void TMainWindowLogic::FolderListChanged() {
    surfaces_.Remote.FolderListChanged();
}

void TMainWindowLogic::ListViewPathChanged(const std::string& path) {
    surfaces_.Labels.SetPathLabel(path);
}

void TMainWindowLogic::RowMarkWidthChanged(int width) {
    surfaces_.Remote.RowMarkWidthChanged(width);
}

void TMainWindowLogic::RootChanged() {
    surfaces_.Remote.RootChanged();
}

void TMainWindowLogic::ModeZShown() {
    surfaces_.Connection.ShowStatusIcon(1, true);
}

void TMainWindowLogic::TrafficChanged() {
    surfaces_.Labels.SetTrafficLabel(flow_.TrafficText());
}

} // namespace tarnwick
