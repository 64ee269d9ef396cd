/*
 * Builds the proxy page of the options dialog: a list whose rows mirror TOptionsEdit's proxy rows,
 * with fields for the selected row and buttons to add, save, delete, import and export. Every
 * change goes through TOptionsEdit, and Fill then rebuilds the list, selects a row and shows its
 * fields. Choosing another row reloads the fields through ShowRow, which discards unsaved edits.
 * Save problems are emitted through the Problem signal; messages, questions and file choices go
 * through the Prompts callbacks.
 */
#include "options/ui/TProxyPage.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/StringUtils.h"

namespace tarnwick {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TProxyPage::TProxyPage(TOptionsEdit& edit, Prompts prompts, QWidget* parent)
    : QWidget(parent), edit_(edit), prompts_(std::move(prompts)) {
    auto* v = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("lvProxy"));
    list_->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("类型")});
    list_->setRootIsDecorated(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    v->addWidget(list_, 1);

    auto* fields = new QGridLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("edtProxyName"));
    name_->setMaxLength(60);
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("cbbProxyType"));
    for (const char* typeName : ProxyTypeNames)
        type_->addItem(QString::fromUtf8(typeName));
    host_ = new QLineEdit(this);
    host_->setObjectName(QStringLiteral("edtProxyHost"));
    host_->setMaxLength(60);
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("seProxyPort"));
    // The same range ValidateProxyFields enforces, so the port check cannot fail for a value taken
    // from here.
    port_->setRange(1, 65535);
    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("edtProxyUser"));
    user_->setMaxLength(30);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("edtProxyPassword"));
    password_->setMaxLength(30);
    password_->setEchoMode(QLineEdit::Password);
    fields->addWidget(new QLabel(QStringLiteral("名称:"), this), 0, 0);
    fields->addWidget(name_, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("类型:"), this), 0, 2);
    fields->addWidget(type_, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("主机:"), this), 1, 0);
    fields->addWidget(host_, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("端口:"), this), 1, 2);
    fields->addWidget(port_, 1, 3);
    fields->addWidget(new QLabel(QStringLiteral("用户名:"), this), 2, 0);
    fields->addWidget(user_, 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("密码:"), this), 2, 2);
    fields->addWidget(password_, 2, 3);
    v->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("添加"), this);
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    importExport_ = new QPushButton(QStringLiteral("导入导出..."), this);
    buttons->addWidget(add);
    buttons->addWidget(save);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(importExport_);
    v->addLayout(buttons);

    // Selecting a row overwrites the fields, so edits not saved with "保存" are lost.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { ShowRow(Row()); });
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    // AddProxy returns the new row, which Fill selects and shows.
    connect(add, &QPushButton::clicked, this, [this] { Fill(edit_.AddProxy()); });
    connect(save, &QPushButton::clicked, this, [this] { Save(); });
    connect(remove, &QPushButton::clicked, this, [this] { Delete(); });
    // With WidgetShortcut the Delete key acts only while the list has focus, not while a field is
    // being edited.
    auto* del = new QShortcut(QKeySequence::Delete, list_);
    del->setContext(Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, [this] { Delete(); });
    connect(importExport_, &QPushButton::clicked, this, [this] { ImportExportMenu(); });
}

QWidget* TProxyPage::Control(const QString& key) const {
    // These keys match the Key of the problems from ValidateProxyFields and SaveProxy, so a
    // problem can be mapped back to its control; any other key gives null.
    const std::pair<const char*, QWidget*> controls[] = {
        {"Proxy.Name", name_}, {"Proxy.Type", type_},         {"Proxy.Host", host_}, {"Proxy.Port", port_},
        {"Proxy.User", user_}, {"Proxy.Password", password_}, {"Proxy.List", list_}};
    for (const auto& [name, control] : controls)
        if (key == QLatin1String(name))
            return control;
    return nullptr;
}

int TProxyPage::Row() const {
    QTreeWidgetItem* item = list_->currentItem();
    // The list holds only top-level items, so this index is the TOptionsEdit row, or -1 with no
    // selection.
    return item ? list_->indexOfTopLevelItem(item) : -1;
}

void TProxyPage::Fill(int select) {
    // Blocking signals stops clear() and the selection change from calling ShowRow along the way;
    // ShowRow runs once, explicitly, at the end.
    QSignalBlocker block(list_);
    list_->clear();
    for (int row = 0; row < edit_.ProxyRowCount(); ++row) {
        const TProxyFields f = edit_.ProxyRow(row);
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, Q(f.Name));
        // Row 0 shows "(默认)" instead of its type. A type above 3 shows as "无代理" rather than
        // indexing past the array.
        item->setText(1, row == 0 ? QStringLiteral("(默认)")
                                  : QString::fromUtf8(ProxyTypeNames[f.Type < 4 ? f.Type : 0]));
    }
    // Example: Fill(-1) with no selection selects row 0, and a row past the end selects the last
    // row.
    select = std::clamp(select, 0, edit_.ProxyRowCount() - 1);
    list_->setCurrentItem(list_->topLevelItem(select));
    ShowRow(select);
}

void TProxyPage::ShowRow(int row) {
    const TProxyFields f = edit_.ProxyRow(row);
    name_->setText(Q(f.Name));
    type_->setCurrentIndex(f.Type < 4 ? f.Type : 0);
    host_->setText(Q(f.Host));
    // Row 0 carries port 0, which the spin box shows as 1.
    port_->setValue(std::clamp(f.Port, 1, 65535));
    user_->setText(Q(f.User));
    password_->setText(Q(f.Password));
    UpdateEnabled();
}

void TProxyPage::UpdateEnabled() {
    const int type = type_->currentIndex();
    // Row 0 and no selection leave every field read-only. Socks4 (type 1) has no user or password,
    // and "无代理" has no host or port.
    const bool editable = Row() > 0;
    name_->setEnabled(editable);
    type_->setEnabled(editable);
    host_->setEnabled(editable && type != 0);
    port_->setEnabled(editable && type != 0);
    user_->setEnabled(editable && type != 0 && type != 1);
    password_->setEnabled(editable && type != 0 && type != 1);
}

TProxyFields TProxyPage::FieldsShown() const {
    TProxyFields f;
    f.Name = name_->text().toStdString();
    // An empty combo box reports -1, which becomes type 0.
    f.Type = static_cast<uint8_t>(std::max(0, type_->currentIndex()));
    f.Host = host_->text().toStdString();
    f.Port = port_->value();
    f.User = user_->text().toStdString();
    f.Password = password_->text().toStdString();
    return f;
}

// A lighter check of the shown fields, covering name and host only; the full checks run in
// SaveProxy. Row 0 and no selection pass.
std::optional<TOptionProblem> TProxyPage::CheckShown() const {
    if (Row() <= 0)
        return std::nullopt;
    const TProxyFields shown = FieldsShown();
    if (Trim(shown.Name).empty())
        return TOptionProblem{TOptionPage::Proxy, "Proxy.Name", "代理服务器的名称不能为空。"};
    if (shown.Type != 0 && Trim(shown.Host).empty())
        return TOptionProblem{TOptionPage::Proxy, "Proxy.Host", "代理服务器的主机不能为空。域名或IP地址"};
    return std::nullopt;
}

void TProxyPage::Save() {
    const int row = Row();
    // Refused fields stay on screen unchanged. On success, Fill shows the stored form, with the
    // host trimmed and the name and host cut.
    if (auto problem = edit_.SaveProxy(row, FieldsShown())) {
        emit Problem(*problem);
        return;
    }
    Fill(row);
}

void TProxyPage::Delete() {
    const int row = Row();
    // Covers no selection and row 0, each with its own message.
    const std::string refusal = edit_.CanDeleteProxy(row);
    if (!refusal.empty()) {
        prompts_.Inform(Q(refusal));
        return;
    }
    if (prompts_.Ask(QStringLiteral("你确定要删除此代理服务器吗?")))
        Fill(edit_.DeleteProxy(row));
}

void TProxyPage::ImportExportMenu() {
    QMenu menu(this);
    menu.addAction(QStringLiteral("导入代理服务器..."));
    QAction* exportAll = menu.addAction(QStringLiteral("导出代理服务器..."));
    // Anything chosen other than export is taken as import.
    QAction* chosen = menu.exec(importExport_->mapToGlobal(QPoint(0, importExport_->height())));
    if (!chosen)
        return;
    const bool save = chosen == exportAll;
    // One row means only "无代理" is present, so there is nothing to export.
    if (save && edit_.ProxyRowCount() <= 1) {
        prompts_.Inform(QStringLiteral("没有代理服务器可导出。"));
        return;
    }
    QString file;
    // A File callback, when set, replaces both file dialogs; its argument tells whether the path
    // is for saving.
    if (prompts_.File)
        file = prompts_.File(save);
    else if (save) {
        QFileDialog dialog(this, QStringLiteral("导出代理服务器"), QString(),
                           QStringLiteral("Tarnwick代理文件 (*.pcf)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("pcf"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().first();
    } else
        file = QFileDialog::getOpenFileName(this, QStringLiteral("导入代理服务器"), QString(),
                                            QStringLiteral("Tarnwick代理文件 (*.pcf)"));
    if (file.isEmpty())
        return;
    if (save) {
        prompts_.Inform(Q(edit_.ExportProxies(file.toStdString())));
        return;
    }
    std::string message;
    edit_.ImportProxies(file.toStdString(), message);
    // The import result is not checked here. The list is refilled either way, keeping the selected
    // row, and the message reports success or failure.
    Fill(Row());
    prompts_.Inform(Q(message));
}

} // namespace tarnwick
