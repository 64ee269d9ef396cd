/*
 * Carries out the UiPrompts calls with Qt: notices and the two text questions open without
 * blocking and report back through callbacks, while the yes/no, certificate and re-login questions
 * run a nested exec() and return the answer to the waiting caller. Balloons at controls go through
 * the shared TQBalloonHint, with the Control hook mapping a TUiControl to its widget, and tray
 * notices go through the Notify hook. Text questions go through the TDialogOpener, so a second
 * request of the same kind raises the dialog already open.
 */
#include "widgets/ui/TQtPrompts.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "common/AppFolders.h"
#include "widgets/ui/TDialogOpener.h"
#include "widgets/ui/TQBalloonHint.h"
#include "widgets/ui/TfmCertificate.h"
#include "widgets/ui/TfmInputDialog.h"
#include "widgets/ui/TfmRelogin.h"

namespace tarnwick {

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TQtPrompts::TQtPrompts(QWidget* window, TQBalloonHint& balloon, TDialogOpener& dialogs, Hooks hooks)
    : window_(window), balloon_(balloon), dialogs_(dialogs), hooks_(std::move(hooks)) {}

void TQtPrompts::Balloon(QWidget* control, const QString& text) {
    balloon_.ShowAt(control, QStringLiteral("提示"), text, kIconInfo);
}

void TQtPrompts::InfoBox(const std::string& text, const std::string& caption) {
    // A notice waits for nobody: each one opens on its own and goes away when closed.
    auto* box = new QMessageBox(QMessageBox::Information, Q(caption), Q(text), QMessageBox::Ok, window_);
    // Plain text, so angle brackets or tags in a message show as typed.
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool TQtPrompts::AskYesNo(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Question, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No, window_);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    // exec() blocks in a nested event loop; any result other than Yes gives false.
    return box.exec() == QMessageBox::Yes;
}

void TQtPrompts::ControlBalloon(TUiControl control, const std::string& text, int icon, bool focus,
                                const std::string& title) {
    QWidget* widget = hooks_.Control(control);
    // Focus moves only to a visible widget; the balloon is shown even when the hook returns null,
    // then at its previous position.
    if (focus && widget && widget->isVisible())
        widget->setFocus();
    balloon_.ShowAt(widget, Q(title), Q(text), icon);
}

// The time-out argument is not passed on to the Notify hook.
void TQtPrompts::TrayBalloon(const std::string& title, const std::string& text, int, int icon) {
    hooks_.Notify(Q(title), Q(text), icon);
}

bool TQtPrompts::CertificateDialog(const TCertificateView& certificate) {
    // The control thread waits in the handshake for this verdict.
    TfmCertificate dialog(certificate, window_);
    return dialog.exec() == QDialog::Accepted;
}

bool TQtPrompts::ReloginDialog(TReloginData& data) {
    TfmRelogin dialog(
        data, hooks_.AnonymousPassword(), [this](QWidget* w, const QString& t) { Balloon(w, t); }, window_);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // data is overwritten only on acceptance; on cancel the caller keeps its preset.
    data = dialog.Result();
    return true;
}

void TQtPrompts::AskText(TTextQuestion question, const std::string& caption, const std::string& prompt,
                         std::function<void(const std::string&)> answered) {
    // For both kinds, when a dialog of that type is already open, make is not called, so this
    // request's answered callback is not attached and only the open dialog's callback fires.
    switch (question) {
    case TTextQuestion::RemotePath:
        // Capturing by reference is enough because Open calls make before it returns; answered is
        // copied into the connected lambda, which lives as long as the dialog.
        dialogs_.Open<TfmInputDialog>([&](QWidget* parent) {
            auto* dialog = new TfmInputDialog(
                Q(caption), Q(prompt), Q(ConfigFolder()) + QStringLiteral("/gkf.dat"),
                [this](QWidget* w, const QString& t) { Balloon(w, t); }, parent);
            // The dialog is the context object, so the connection ends with it; accepted fires
            // only after TfmInputDialog::accept let a non-empty text through.
            QObject::connect(dialog, &QDialog::accepted, dialog,
                             [dialog, answered] { answered(dialog->Text().toStdString()); });
            return dialog;
        });
        return;
    case TTextQuestion::GotoLine:
        dialogs_.Open<QInputDialog>([&](QWidget* parent) {
            auto* dialog = new QInputDialog(parent);
            dialog->setOkButtonText(QStringLiteral("确定"));
            dialog->setCancelButtonText(QStringLiteral("取消"));
            dialog->setWindowTitle(Q(caption));
            dialog->setLabelText(Q(prompt));
            // textValueSelected fires on OK with the entered text; cancelling calls nothing.
            QObject::connect(dialog, &QInputDialog::textValueSelected, dialog,
                             [answered](const QString& text) { answered(text.toStdString()); });
            return dialog;
        });
        return;
    }
}

} // namespace tarnwick
