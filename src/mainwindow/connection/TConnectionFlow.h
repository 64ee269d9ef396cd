#pragma once
// Connecting and disconnecting the main window's session: the address bar's quick connect,
// stored sites, local favourites and temporary addresses, with global or per-site options;
// what happens at connect, login, failed login and disconnection.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/TConnectStores.h"
#include "client/UiPrompts.h"
#include "mainwindow/TMainWindowState.h"
#include "mainwindow/TWindowOptions.h"
#include "mainwindow/TWindowSurfaces.h"
#include "mainwindow/remote/TRemoteView.h"

namespace tarnwick {

class TQFtpClient;

// The address bar's four boxes as typed.
struct TAddressBarInput {
    std::string Host, Port, User, Password;
};

struct TTemporaryConnect {
    TSiteType SiteType = TSiteType::Url;
    std::string Host;
    uint16_t Port = 21;
    std::function<void(TQFtpClient&)> SettingsHook; // called after the options, before connecting
    bool WarnIfSame = true;
    int32_t ProxyId = -1;
    TOtpMode OtpMode = TOtpMode::Plain;
    std::string RemotePath;
    std::string Password;
    std::string User;
    std::optional<TSecurityMode> SecurityMode; // a TLS mode the address asked for, over the options'
};

// What a quick connection asks for beyond the favourite it ends in: the TLS mode of the typed
// scheme (or of port 990) and the folder of the typed address.
struct TConnectExtras {
    std::optional<TSecurityMode> SecurityMode;
    std::optional<std::string> RemotePath;
};

// Whether a refused plain login should offer TLS: the server announced "AUTH TLS" in its FEAT
// reply, or its refusal says that it wants encryption.
bool LoginRefusalOffersTls(TSecurityMode securityMode, const std::vector<std::string>& features,
                           const std::string& refusal);

class TConnectionFlow {
public:
    TConnectionFlow(TQFtpClient& session, TMainWindowState& state, TRemoteView& view,
                    const TWindowSurfaces& surfaces, UiPrompts& prompts, TConnectStores& stores,
                    TWindowOptions& options);

    bool QuickConnect(const TAddressBarInput& input);
    bool ConnectFavourite(int32_t id, const TConnectExtras& extras = {});
    bool ConnectSite(int32_t id);
    bool ConnectTemporary(const TTemporaryConnect& target);
    void Disconnect();
    // The label "匿名": the user and password an anonymous login uses.
    TAddressBarInput AnonymousLogin() const { return {"", "", "anonymous", options_.AnonymousUseEmail}; }

    // A line of the session log: the last refusal is kept for the re-login decision.
    void NoteLogLine(const std::string& line);

    // Session events.
    void OnConnect(bool success);
    void OnTlsHandshakeDone(bool& accept);
    void OnLogin(bool success);
    void OnDisconnect();

    // The window's messages (posted by the events above).
    void HandleLoginFailed();
    void HandleServerDisconnect(uint64_t generation);

    // The keep-alive timer's tick.
    void KeepAliveTick();

    // Yes to the snapshot question after a disconnect the user did not ask for: the snapshot
    // feature opens its save dialog (it takes its copy of the tree before the views are reset).
    std::function<void()> SaveSnapshotAsked;

    std::string TrafficText() const;
    std::string SelectionText(int folders, int files, int64_t bytes) const;
    uint64_t Generation() const { return generation_; }

private:
    void ResetSession();
    void ResetToDisconnected();
    // What every connection does first: the old session reset, the traffic record started, the
    // local folder and the first remote folder taken over.
    void BeginConnect(const TConnectTarget& target, const TTrafficStatistics& traffic);
    void StartKeepAlive();

    TQFtpClient& session_;
    TMainWindowState& state_;
    TRemoteView& view_;
    TWindowSurfaces surfaces_;
    UiPrompts& prompts_;
    TConnectStores& stores_;
    TWindowOptions& options_;
    int keepAliveIntervalMs_ = 0;
    std::string lastRefusal_; // the last 5xx reply of the connection
    bool offerTls_ = false;   // the failed login was plain and the server wants TLS
    // Counts connect operations, so that a late message about an older connection leaves a
    // newer one alone.
    uint64_t generation_ = 0;
};

} // namespace tarnwick
