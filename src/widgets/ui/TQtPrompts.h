#pragma once
// The prompts of the window as Qt dialogs: notices and text questions open without blocking;
// the yes/no question, the certificate and the re-login dialog stay modal, because the code that
// asks waits for the answer (a session event for the certificate).
#include <QString>
#include <functional>

#include "client/UiPrompts.h"

class QWidget;

namespace tarnwick {

class TDialogOpener;
class TQBalloonHint;

class TQtPrompts final : public UiPrompts {
public:
    struct Hooks {
        std::function<QWidget*(TUiControl)> Control;                     // the widget of a control
        std::function<void(const QString&, const QString&, int)> Notify; // tray or status bar
        std::function<std::string()> AnonymousPassword;                  // for the re-login dialog
    };

    TQtPrompts(QWidget* window, TQBalloonHint& balloon, TDialogOpener& dialogs, Hooks hooks);

    void InfoBox(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void ControlBalloon(TUiControl control, const std::string& text, int icon, bool focus,
                        const std::string& title) override;
    void TrayBalloon(const std::string& title, const std::string& text, int timeoutMs, int icon) override;
    bool CertificateDialog(const TCertificateView& certificate) override;
    bool ReloginDialog(TReloginData& data) override;
    void AskText(TTextQuestion question, const std::string& caption, const std::string& prompt,
                 std::function<void(const std::string&)> answered) override;

private:
    void Balloon(QWidget* control, const QString& text);

    QWidget* window_;
    TQBalloonHint& balloon_;
    TDialogOpener& dialogs_;
    Hooks hooks_;
};

} // namespace tarnwick
