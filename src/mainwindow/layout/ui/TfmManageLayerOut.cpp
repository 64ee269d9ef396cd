/*
 * A dialog that lists the saved layout names given by the List hook, lets the user select several
 * and deletes them through the Delete hook. The constructor builds the list and the buttons and
 * fills the list once. DeleteSelected first checks that the list has names and some are selected.
 * On failure it shows a balloon and keeps the message in lastMessage_. Otherwise it calls Delete
 * once per selected name, refills the list from List and then calls Changed.
 */
#include "mainwindow/layout/ui/TfmManageLayerOut.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/UiPrompts.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

TfmManageLayerOut::TfmManageLayerOut(QWidget* parent, Hooks hooks)
    : QDialog(parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TfmManageLayerOut"));
    setWindowTitle(QStringLiteral("界面布局方案"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    // ExtendedSelection lets shift and ctrl pick several names, so one press of "删除" removes them
    // all.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(list_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    row->addWidget(remove);
    row->addWidget(cancel);
    layout->addLayout(row);
    balloon_ = new TQBalloonHint(this);
    connect(remove, &QPushButton::clicked, this, &TfmManageLayerOut::DeleteSelected);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(300, 320);
    Refill();
}

void TfmManageLayerOut::Refill() {
    list_->clear();
    if (hooks_.List)
        for (const std::string& name : hooks_.List())
            list_->addItem(QString::fromStdString(name));
}

void TfmManageLayerOut::DeleteSelected() {
    // Cleared first so that a successful delete leaves LastMessage empty. An empty list is
    // reported before an empty selection.
    lastMessage_.clear();
    if (list_->count() == 0)
        lastMessage_ = QStringLiteral("没有任何界面布局方案。");
    else if (list_->selectedItems().isEmpty())
        lastMessage_ = QStringLiteral("请至少选择一个界面布局方案。");
    if (!lastMessage_.isEmpty()) {
        balloon_->ShowAt(list_, QStringLiteral("提示"), lastMessage_, kIconInfo);
        return;
    }
    // The selected names are read here, before Refill clears the list and destroys these items.
    for (QListWidgetItem* item : list_->selectedItems())
        if (hooks_.Delete)
            hooks_.Delete(item->text().toStdString());
    // The list is filled again from List rather than edited row by row, so it shows what the hook
    // reports after the deletes.
    Refill();
    if (hooks_.Changed)
        hooks_.Changed();
}

} // namespace tarnwick
