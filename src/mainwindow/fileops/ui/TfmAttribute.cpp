/*
 * Shows the permissions of one or more remote entries and reports the chosen mode through the
 * Apply callback. The permission box and the nine check boxes are kept in step: typing goes
 * through TextChanged to the boxes, clicks go through BitsChanged to the text, and syncing_ stops
 * the echo between them. Both Apply and OK send the mode through ApplyNow, and the Apply button is
 * enabled by any change and disabled after each apply.
 */
#include "mainwindow/fileops/ui/TfmAttribute.h"

#include <QCheckBox>
#include <QFileIconProvider>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/FileOpsText.h"
#include "common/StringUtils.h"

namespace tarnwick {

namespace {
// Plain text stops server-supplied names and texts from being read as rich-text markup.
QLabel* Plain(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // server names and texts
    return l;
}
} // namespace

TfmAttribute::TfmAttribute(const TAttributeInfo& info, Apply apply, QWidget* parent)
    : QDialog(parent), apply_(std::move(apply)) {
    // The counts pick the title: 0 files and 2 folders gives "属性(2个目录)", 3 files and no folders
    // gives "属性(3个文件)", and both nonzero show both counts.
    if (info.Files == 0)
        setWindowTitle(QStringLiteral("属性(%1个目录)").arg(info.Folders));
    else if (info.Folders == 0)
        setWindowTitle(QStringLiteral("属性(%1个文件)").arg(info.Files));
    else
        setWindowTitle(QStringLiteral("属性(%1个文件, %2个目录)").arg(info.Files).arg(info.Folders));

    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("属性"));
    layout->addWidget(tabs);
    auto* pageLayout = new QVBoxLayout(page);

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(page);
    QFileIconProvider icons;
    icon->setPixmap(
        (info.FirstIsFolder ? icons.icon(QFileIconProvider::Folder) : icons.icon(QFileIconProvider::File))
            .pixmap(32, 32));
    head->addWidget(icon);
    QString name = info.Name;
    // With more than one entry, the single name is replaced by a summary of the kinds selected.
    if (info.Folders + info.Files > 1)
        name = info.Folders == 0 ? QStringLiteral("多个文件")
               : info.Files == 0 ? QStringLiteral("多个目录")
                                 : QStringLiteral("多个文件和目录");
    auto* nameBox = new QLineEdit(name, page);
    nameBox->setReadOnly(true);
    head->addWidget(nameBox, 1);
    pageLayout->addLayout(head);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("服务器:"), Plain(info.Server, page));
    // The size is shown twice, as the formatted size and as the exact byte count grouped in
    // English style, so 1234567 reads "(1,234,567 Bytes)".
    form->addRow(QStringLiteral("大小:"),
                 Plain(QString::fromStdString(FormatSize(info.Size)) +
                           QStringLiteral(" (%1 Bytes)").arg(QLocale(QLocale::English).toString(info.Size)),
                       page));
    form->addRow(QStringLiteral("修改时间:"),
                 Plain(info.Folders + info.Files == 1 ? info.Time : QString(), page));
    permission_ = new QLineEdit(page);
    permission_->setMaxLength(3);
    // At most three octal digits can be typed.
    permission_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-7]{0,3}")), permission_));
    form->addRow(QStringLiteral("权限:"), permission_);
    pageLayout->addLayout(form);

    auto* groups = new QHBoxLayout;
    const char* const groupNames[] = {"所有者", "组", "公共"};
    const char* const bitNames[] = {"读取", "写入", "执行"};
    for (int g = 0; g < 3; ++g) {
        auto* box = new QGroupBox(QString::fromUtf8(groupNames[g]), page);
        auto* v = new QVBoxLayout(box);
        for (int b = 0; b < 3; ++b) {
            auto* check = new QCheckBox(QString::fromUtf8(bitNames[b]), box);
            // The index is group * 3 + bit, so owner read is 0, group write is 4 and public
            // execute is 8. Every loop over bits_, and Bit(), rely on this order.
            bits_[static_cast<size_t>(g * 3 + b)] = check;
            v->addWidget(check);
            connect(check, &QCheckBox::toggled, this, [this] { BitsChanged(); });
        }
        groups->addWidget(box);
    }
    pageLayout->addLayout(groups);
    recursive_ = new QCheckBox(QStringLiteral("应用到所有子目录和文件"), page);
    pageLayout->addWidget(recursive_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    applyButton_ = new QPushButton(QStringLiteral("应用(&A)"), this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(applyButton_);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(applyButton_, &QPushButton::clicked, this, [this] { ApplyNow(); });
    // textEdited fires only when the user types, not on setText, so BitsChanged writing the text
    // does not loop back here.
    connect(permission_, &QLineEdit::textEdited, this, [this] { TextChanged(); });
    connect(recursive_, &QCheckBox::toggled, this, [this] { applyButton_->setEnabled(true); });

    permission_->setText(QString::fromStdString(PermissionFromAttributes(info.AttributeText.toStdString())));
    // setText does not emit textEdited, so this call ticks the boxes for the starting text. It
    // also enables Apply, which the next line undoes.
    TextChanged();
    applyButton_->setEnabled(false);
}

QString TfmAttribute::PermissionText() const {
    return permission_->text();
}

void TfmAttribute::BitsChanged() {
    // Set while TextChanged ticks the boxes. Each setChecked emits toggled, and without this guard
    // every box change would rewrite the text mid-update.
    if (syncing_)
        return;
    TPermissionBits bits{};
    for (size_t i = 0; i < 9; ++i)
        bits[i] = bits_[i]->isChecked();
    syncing_ = true;
    permission_->setText(QString::fromStdString(PermissionFromBits(bits)));
    syncing_ = false;
    applyButton_->setEnabled(true);
}

void TfmAttribute::TextChanged() {
    const TPermissionBits bits = PermissionBits(permission_->text().toStdString());
    syncing_ = true;
    for (size_t i = 0; i < 9; ++i)
        bits_[i]->setChecked(bits[i]);
    syncing_ = false;
    applyButton_->setEnabled(true);
}

// The mode comes from the check boxes, not the text box. With no apply_, only the button is
// disabled.
void TfmAttribute::ApplyNow() {
    TPermissionBits bits{};
    for (size_t i = 0; i < 9; ++i)
        bits[i] = bits_[i]->isChecked();
    if (apply_)
        apply_(PermissionFromBits(bits), recursive_->isChecked());
    applyButton_->setEnabled(false);
}

// OK always applies the current bits before closing, even if Apply already sent the same ones.
void TfmAttribute::accept() {
    ApplyNow();
    QDialog::accept();
}

} // namespace tarnwick
