#include "sitemanager/ui/TSiteDialogHooks.h"

#include <QInputDialog>
#include <QPushButton>

#include "client/FtpUrl.h"
#include "common/StringUtils.h"

namespace tarnwick {

QMessageBox::StandardButton TSiteDialogHooks::Question(QWidget* parent, const QString& caption,
                                                       const QString& text,
                                                       QMessageBox::StandardButtons buttons) const {
    if (Ask)
        return Ask(caption, text, buttons);
    QMessageBox box(QMessageBox::Question, caption, text, buttons, parent);
    box.setTextFormat(Qt::PlainText); // names come from stored records
    if (auto* b = box.button(QMessageBox::Yes))
        b->setText(QStringLiteral("是"));
    if (auto* b = box.button(QMessageBox::No))
        b->setText(QStringLiteral("否"));
    if (auto* b = box.button(QMessageBox::Cancel))
        b->setText(QStringLiteral("取消"));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TSiteDialogHooks::Notice(QWidget* parent, const QString& caption, const QString& text,
                              bool error) const {
    if (Ask) {
        Ask(caption, text, QMessageBox::Ok);
        return;
    }
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, caption, text, QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

QString TSiteDialogHooks::Text(QWidget* parent, const QString& title, const QString& prompt, bool& ok) const {
    if (AskText)
        return AskText(title, prompt, ok);
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    ok = dialog.exec() == QDialog::Accepted;
    return ok ? dialog.textValue() : QString();
}

bool ParseSiteUrl(const QString& text, TParsedSiteUrl& out) {
    std::string t = Trim(text.toStdString());
    // "+" reads as a blank in a pasted address; backslashes as slashes.
    for (char& c : t) {
        if (c == '+')
            c = ' ';
        if (c == '\\')
            c = '/';
    }
    if (FtpSchemeLength(t) == 0)
        return false;
    TFtpUrl url;
    if (!ParseFtpUrl(t, url) || Trim(url.Host).empty() || url.Port == 0)
        return false;
    out.Host = Trim(url.Host);
    out.Port = url.Port;
    out.User = url.HasLogin ? url.User : "anonymous";
    out.Password = url.HasLogin ? url.Password : "";
    return true;
}

} // namespace tarnwick
