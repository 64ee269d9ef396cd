/*
 * Builds a read-only dialog from a TCertificateView: the subject and issuer common names, two
 * side-by-side groups of subject and issuer name fields, a verdict line, a note, and Accept/Reject
 * buttons that end exec() with Accepted or Rejected. Every field is a selectable plain-text label.
 * The verdict and note are chosen from the view's Valid, SelfSigned and Reason fields; no checking
 * is done here.
 */
#include "widgets/ui/TfmCertificate.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnwick {

namespace {

QLabel* Plain(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText); // certificate fields are the peer's text
    // Selectable by mouse so the fields can be copied; a label can't be edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The seven rows are added even for empty fields, so both groups line up row for row.
QGroupBox* NamesGroup(const QString& title, const TCertificateNames& n, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* form = new QFormLayout(box);
    form->addRow(QStringLiteral("城/镇:"), Plain(n.L, box));
    form->addRow(QStringLiteral("州/省:"), Plain(n.ST, box));
    form->addRow(QStringLiteral("国家:"), Plain(n.C, box));
    form->addRow(QStringLiteral("公共名称:"), Plain(n.CN, box));
    form->addRow(QStringLiteral("电子邮件:"), Plain(n.Email, box));
    form->addRow(QStringLiteral("组织:"), Plain(n.O, box));
    form->addRow(QStringLiteral("单位:"), Plain(n.OU, box));
    return box;
}

} // namespace

TfmCertificate::TfmCertificate(const TCertificateView& c, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("证书"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    head->addRow(QStringLiteral("颁发给"), Plain(c.SubjectCN, this));
    head->addRow(QStringLiteral("颁发者"), Plain(c.IssuerCN, this));
    layout->addLayout(head);
    auto* groups = new QHBoxLayout;
    groups->addWidget(NamesGroup(QStringLiteral("颁发给"), c.Subject, this));
    groups->addWidget(NamesGroup(QStringLiteral("颁发者"), c.Issuer, this));
    layout->addLayout(groups);

    // Valid takes precedence: SelfSigned is read only when Valid is false, and Reason is shown
    // only when the certificate is also not self-signed.
    QString verdict, note;
    const QString cn = QString::fromStdString(c.SubjectCN), host = QString::fromStdString(c.Host);
    if (c.Valid) {
        verdict = QStringLiteral("该证书 有效");
        // For a common name srv the note reads 公共名称<srv>; the label is plain text, so the angle
        // brackets show as typed.
        note = QStringLiteral("证书上的公共名称<%1>").arg(cn);
    } else {
        verdict = c.SelfSigned ? QStringLiteral("该证书 是自签名")
                               : QStringLiteral("该证书 无效: ") + QString::fromStdString(c.Reason);
        // arg(cn, host) fills %1 and %2 in one pass, so a % sign inside the common name is never
        // taken for a placeholder.
        note = QStringLiteral("证书上的公共名称<%1>无效, 或与服务器名称<%2>不匹配").arg(cn, host);
    }
    verdict_ = new QLabel(verdict, this);
    verdict_->setObjectName(QStringLiteral("certificateVerdict"));
    verdict_->setTextFormat(Qt::PlainText);
    // Red is used only when Valid is false, self-signed included.
    if (!c.Valid)
        verdict_->setStyleSheet(QStringLiteral("color: red;"));
    auto* noteLabel = new QLabel(note, this);
    noteLabel->setTextFormat(Qt::PlainText);
    noteLabel->setWordWrap(true);
    layout->addWidget(verdict_);
    layout->addWidget(noteLabel);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("接受"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("拒绝"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString TfmCertificate::Verdict() const {
    return verdict_->text();
}

} // namespace tarnwick
