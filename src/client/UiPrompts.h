#pragma once
// The questions, notices and dialogs the window logic puts to the user. The Qt window
// implements it with message boxes, balloon hints and dialogs; tests implement it with fakes.
#include "common/Modes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tarnwick {

// Controls a balloon hint can point at.
enum class TUiControl { HostBox, PortBox, UserBox, PasswordBox, QuickFind, RemotePathBox, RemoteView };

// Balloon and tray icons.
enum : int { kIconInfo = 1, kIconError = 3 };

// What the certificate dialog shows.
struct TCertificateNames {
    std::string L, ST, C, CN, Email, O, OU;
};
struct TCertificateView {
    std::string Host;
    uint16_t Port = 0;
    std::string SubjectCN, IssuerCN;
    TCertificateNames Subject, Issuer;
    bool SelfSigned = false;
    bool Valid = false; // chain and host name verified
    std::string Reason; // why it is not valid (from the verification)
};

// The questions answered with a line of text; each has a dialog of its own.
enum class TTextQuestion {
    RemotePath, // "转到远程路径...": a path, with the drop-down of earlier entries
    GotoLine,   // "转到行...": a row number
};

// The re-login dialog's fields: preset from the session, read back on OK.
struct TReloginData {
    std::string User;
    std::string Password;
    TOtpMode OtpMode = TOtpMode::Plain;
    bool OfferTls = false; // in: the server refused a plain login and wants TLS
    bool UseTls = false;   // out: connect again with "AUTH TLS"
};

class UiPrompts {
public:
    virtual ~UiPrompts() = default;
    // A notice (caption "提示" unless given).
    virtual void InfoBox(const std::string& text, const std::string& caption) = 0;
    // A Yes/No question (caption "询问" unless given); true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // The balloon hint at a control, for input errors.
    virtual void ControlBalloon(TUiControl control, const std::string& text, int icon, bool focus,
                                const std::string& title) = 0;
    // A notification at the tray icon (or in the status bar when there is no tray).
    virtual void TrayBalloon(const std::string& title, const std::string& text, int timeoutMs, int icon) = 0;
    // The certificate dialog: true for "接受".
    virtual bool CertificateDialog(const TCertificateView& certificate) = 0;
    // The re-login dialog: true for "确定" (data then holds the user's entries).
    virtual bool ReloginDialog(TReloginData& data) = 0;
    // A line of text for one of the questions above. The question does not block: answered runs
    // with the text on "确定", and not at all when the question is cancelled.
    virtual void AskText(TTextQuestion question, const std::string& caption, const std::string& prompt,
                         std::function<void(const std::string&)> answered) = 0;
};

} // namespace tarnwick
