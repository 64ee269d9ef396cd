/*
 * Shows the rows of a TTransferResults as a five-column list and sends them again, all at once or
 * by selection. Reload rebuilds the list in the results' order, so list row i is results row i,
 * which RetransferSelected relies on. The buttons and the context menu both call the same two
 * methods. done clears the results, so accept after a retransfer, "退出" and Esc all leave the
 * results empty.
 */
#include "mainwindow/ui/TfmTransferResult.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/TTransferResults.h"
#include "client/UiPrompts.h"
#include "common/StringUtils.h"

namespace tarnwick {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

TfmTransferResult::TfmTransferResult(TTransferResults& results, TRetransferSession& session,
                                     UiPrompts& prompts, QWidget* parent)
    : QDialog(parent), results_(results), session_(session), prompts_(prompts) {
    setObjectName(QStringLiteral("TfmTransferResult"));
    setWindowTitle(QStringLiteral("命令处理结果"));
    setMinimumSize(600, 357);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("提示: 退出后结果将全部清空。"), this));
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("resultList"));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setHeaderLabels({QString(), QStringLiteral("本地文件"), QStringLiteral("远程文件"),
                            QStringLiteral("大小"), QStringLiteral("失败原因")});
    // Column 0 holds only the direction arrow, hence 20 pixels; there is one width for each of the
    // five header labels.
    const int widths[] = {20, 200, 200, 70, 200};
    for (int i = 0; i < 5; ++i)
        list_->setColumnWidth(i, widths[i]);
    list_->setStyleSheet(QStringLiteral("QTreeWidget { color: blue; alternate-background-color: #EEEEFF; }"));
    list_->setAlternatingRowColors(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* all = new QPushButton(QStringLiteral("全部重传"), this);
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    buttons->addWidget(all);
    buttons->addWidget(quit);
    layout->addLayout(buttons);
    connect(all, &QPushButton::clicked, this, [this] { RetransferAll(); });
    connect(quit, &QPushButton::clicked, this, [this] { reject(); });
    // The menu is built each time it opens, so "重传" is enabled by the selection at that moment;
    // with nothing selected only "全部重传" can run.
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* one = menu.addAction(QStringLiteral("重传"), this, [this] { RetransferSelected(); });
        one->setEnabled(!list_->selectedItems().isEmpty());
        menu.addAction(QStringLiteral("全部重传"), this, [this] { RetransferAll(); });
        menu.exec(list_->viewport()->mapToGlobal(at));
    });
    Reload();
}

// Refills the list in the order of results_.Rows(), so each item's index equals its result's
// index, and Hint(i) and later Retransfer row numbers name the same entry.
void TfmTransferResult::Reload() {
    list_->clear();
    QFileIconProvider icons;
    const auto& rows = results_.Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const TTransferResult& r = rows[i];
        auto* item = new QTreeWidgetItem(list_);
        item->setIcon(0, style()->standardIcon(r.Kind == 0 ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
        item->setText(1, Q(r.LocalPath));
        // An empty local path gets no icon; otherwise the icon is taken from the file name alone,
        // not the full path.
        if (!r.LocalPath.empty())
            item->setIcon(1, icons.icon(QFileInfo(QFileInfo(Q(r.LocalPath)).fileName())));
        item->setText(2, Q(r.RemotePath));
        item->setText(3, Q(FormatSize(r.Size)));
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(4, Q(r.Message));
        // CRLF becomes LF for the tooltip, and the same hint goes on all five columns so it shows
        // wherever the pointer rests.
        const QString hint =
            Q(results_.Hint(static_cast<int>(i))).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (int c = 0; c < 5; ++c)
            item->setToolTip(c, hint);
    }
}

void TfmTransferResult::RetransferAll() {
    if (!prompts_.AskYesNo("你确定要全部重传吗?", "询问"))
        return;
    results_.RetransferAll(session_);
    accept();
}

// Row numbers come from the items' positions, which equal the result indices; the list is reloaded
// afterwards, and the dialog closes only once no result is left.
void TfmTransferResult::RetransferSelected() {
    std::vector<int> rows;
    for (QTreeWidgetItem* item : list_->selectedItems())
        rows.push_back(list_->indexOfTopLevelItem(item));
    results_.Retransfer(session_, rows);
    Reload();
    if (results_.Empty())
        accept();
}

// accept from RetransferAll also ends here, so the rows that were sent again are cleared with the
// rest.
void TfmTransferResult::done(int result) {
    results_.Clear();
    QDialog::done(result);
}

} // namespace tarnwick
