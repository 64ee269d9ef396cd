#pragma once
// The main window without its widgets: it owns the remote view, the connection flow and the
// transfer display, turns every event of the interactive session into what the window shows,
// and decides what closing does. The Qt window drives it and implements its surfaces and prompts.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "mainwindow/TMainWindowState.h"
#include "mainwindow/TWindowSurfaces.h"
#include "mainwindow/connection/TConnectionFlow.h"
#include "mainwindow/remote/TRemoteView.h"
#include "mainwindow/transfer/TTransferController.h"
#include "mainwindow/transfer/TTransferDisplay.h"
#include "session/TLocalCommands.h"
#include "session/TSessionEvents.h"

namespace tarnwick {

class TQFtpClient;

enum class TCloseAction { Hide, Minimize, Refuse, Close };

class TMainWindowLogic final : private TRemoteViewHost {
public:
    TMainWindowLogic(TQFtpClient& session, const TWindowSurfaces& surfaces, UiPrompts& prompts,
                     TConnectStores& stores, TWindowOptions& options);
    ~TMainWindowLogic() override;

    // Subscribes the window to the session's events through the session's dispatcher; Detach
    // ends the subscriptions again (they also end when this object goes away).
    void Attach();
    void Detach();

    // The session's event fan-out and the window's local commands: features of the window
    // subscribe and register here.
    TSessionEvents& Events() { return events_; }
    TLocalCommandRegistry& LocalCommands() { return localCommands_; }
    // The transfers of the window (queue rows, overwrite question, walk, failed transfers), on
    // the same events; tempRoot is this instance's own temporary folder.
    void AttachTransfers(TTransferUi& ui, const std::string& tempRoot);
    TTransferController* Transfers() { return transfers_.get(); }
    const TWindowSurfaces& Surfaces() const { return surfaces_; }

    TQFtpClient& Session() { return session_; }
    TMainWindowState& State() { return state_; }
    TRemoteView& View() { return view_; }
    TConnectionFlow& Flow() { return flow_; }
    TTransferDisplay& Transfer() { return transfer_; }
    TWindowOptions& Options() { return options_; }

    // Timers of the window.
    void SpeedTick();
    void AnimationTick(int defaultRowHeight);
    void KeepAliveTick() { flow_.KeepAliveTick(); }

    // Close request: what the window does with it. trayAvailable: a tray icon exists.
    TCloseAction RequestClose(bool trayAvailable);
    // The tray's "退出" and the menu's exit items.
    void RequestQuit() { state_.QuitRequested = true; }

    // The selection of a view changed: the statistics label follows.
    void SelectionChanged(const std::vector<TRemoteNode*>& selected);

    // The root's static text, "[name,host,system]".
    std::string RootText() const;
    std::string QueueHeader() const;

    // "转到远程路径...": asks for a path and shows it (a notice when not connected).
    void GotoRemotePathCommand();
    // "转到行...": asks for a row number; go gets the 1-based row to focus (the last row when
    // beyond the end), and is not called when the answer is cancelled or not a number.
    void GotoLineCommand(int rowCount, std::function<void(int row)> go);
    bool RequireConnection();

private:
    // TRemoteViewHost
    void QueueListing(const std::string& path) override;
    bool QueueHasListing(const std::string& path) override;
    void FocusNode(int view, TRemoteNode* node, bool select) override;
    void SetExpanded(int view, TRemoteNode* node, bool expanded) override;
    void FolderListChanged() override;
    void ListViewPathChanged(const std::string& path) override;
    void RowMarkWidthChanged(int width) override;
    void RootChanged() override;
    void ModeZShown() override;
    void TrafficChanged() override;

    void OnLog(const std::string& line);
    void OnTransferStart(const std::string& remote, int direction, int64_t size, int64_t position);
    void OnTransferEnd(const std::string& remote, bool ok, int direction);
    // The transfer mark of a file and of the folders above it. A folder keeps its mark from one
    // file to the next below it (repainting nothing), and loses it when a transfer starts outside
    // it or the queue runs empty (ClearFolderMarks).
    void MarkTransferNode(const std::string& remote, uint32_t flag, bool on);
    void ClearFolderMarks();

    // One of the session's events, for as long as the window is attached.
    template <typename Handler>
    void Subscribe(TQEventSlot<Handler> TQFtpClient::*slot, std::type_identity_t<Handler> handler) {
        subscriptions_.push_back(events_.Subscribe(slot, std::move(handler)));
    }

    TQFtpClient& session_;
    TSessionEvents events_{session_};
    TLocalCommandRegistry localCommands_;
    TWindowSurfaces surfaces_;
    UiPrompts& prompts_;
    TWindowOptions& options_;
    TMainWindowState state_;
    TRemoteView view_;
    TConnectionFlow flow_;
    TTransferDisplay transfer_;
    std::vector<TSubscription> subscriptions_;
    std::vector<std::string>
        markedFolders_; // paths of the folders with a transfer mark // ended before the dispatcher goes
    std::unique_ptr<TTransferController> transfers_;
};

} // namespace tarnwick
