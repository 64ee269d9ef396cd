/*
 * Runs the quick search over the remote tree view and lists its hits. The bar takes a key from an
 * editable combo box, records it in a history file in the config folder and reloads its items. It
 * then tests the tree view's entries with SearchTree and emits searched with the key and the hits.
 * The result panel fills a list from such hits, or from hits added one at a time, storing in each
 * row the index of its hit in results_. A double click uses that index to ask the view to go to
 * the hit, and queues a local command on the session when the view can't do it yet.
 */
#include "mainwindow/ui/TRemoteSearchPanel.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/RemoteDisplay.h"
#include "client/UiPrompts.h"
#include "common/AppFolders.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/TMainWindowLogic.h"
#include "session/TLocalCommands.h"

namespace tarnwick {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// SaveHistory creates the config folder before writing; LoadHistory just returns when this file
// can't be opened.
QString HistoryFile() {
    return Q(ConfigFolder()) + QStringLiteral("/serverskf.dat");
}

// Server names are outside input: a name is shown as plain text in one line.
QString OneLine(const std::string& text) {
    QString s = Q(text);
    for (QChar& c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QChar(0xFFFD);
    return s;
}

} // namespace

// --- the bar ---------------------------------------------------------------------------------

TRemoteSearchBar::TRemoteSearchBar(TMainWindowLogic& logic, QWidget* parent)
    : QWidget(parent), logic_(logic) {
    setObjectName(QStringLiteral("remoteSearchBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* label = new QLabel(QStringLiteral("查找:"), this);
    keyBox_ = new QComboBox(this);
    keyBox_->setObjectName(QStringLiteral("quickSearchKey"));
    keyBox_->setEditable(true);
    // Typed keys are never added as items by the box itself; its items come only from
    // RefillHistory.
    keyBox_->setInsertPolicy(QComboBox::NoInsert);
    keyBox_->setMinimumWidth(200);
    keyBox_->lineEdit()->setPlaceholderText(QStringLiteral("输入文件名或其中一部分"));
    wholeName_ = new QCheckBox(QStringLiteral("整字匹配"), this);
    auto* find = new QPushButton(QStringLiteral("查找"), this);
    serverSearch_ = new QPushButton(QStringLiteral("使用高级查找"), this);
    serverSearch_->setObjectName(QStringLiteral("serverSearchButton"));
    serverSearch_->setEnabled(false); // the server search turns it on when it is there
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(QStringLiteral("关闭查找栏"));
    layout->addWidget(label);
    layout->addWidget(keyBox_, 1);
    layout->addWidget(wholeName_);
    layout->addWidget(find);
    layout->addWidget(serverSearch_);
    layout->addWidget(close);
    // Return in the key box and the button both run Search.
    connect(keyBox_->lineEdit(), &QLineEdit::returnPressed, this, &TRemoteSearchBar::Search);
    connect(find, &QPushButton::clicked, this, &TRemoteSearchBar::Search);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    LoadHistory();
    // The bar starts hidden; Open shows it.
    hide();
}

void TRemoteSearchBar::Open() {
    show();
    keyBox_->setFocus();
    // Selecting the old key lets new typing replace it.
    keyBox_->lineEdit()->selectAll();
}

// Escape hides the bar; every other key goes on to QWidget's default handling.
void TRemoteSearchBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TRemoteSearchBar::Search() {
    // Nothing is searched, recorded or emitted unless RequireConnection returns true.
    if (!logic_.RequireConnection())
        return;
    const QString key = keyBox_->currentText();
    // A blank or whitespace-only key only shows a tooltip under the box; the history stays as it
    // was.
    if (key.trimmed().isEmpty()) {
        QToolTip::showText(keyBox_->mapToGlobal(QPoint(0, keyBox_->height())),
                           QStringLiteral("请输入查找内容。"), keyBox_);
        return;
    }
    // The key is recorded and written out before the search runs. Refilling the items changes the
    // box's edit text, so the typed key is set back afterwards.
    AddToHistory(history_, key.toStdString());
    SaveHistory();
    RefillHistory();
    keyBox_->setEditText(key);
    // The condition gets the key untrimmed as typed, and the same key is emitted with the hits.
    const std::vector<TSearchResult> results = SearchTree(
        logic_.View().TreeView(), QuickSearchCondition(key.toStdString(), wholeName_->isChecked()));
    emit searched(key, results);
}

void TRemoteSearchBar::LoadHistory() {
    QFile file(HistoryFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!file.atEnd()) {
        // One entry per line, trimmed, blank lines skipped, in file order.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty())
            history_.push_back(line.toStdString());
    }
    RefillHistory();
    // Clears the text the refill left in the box, so the bar opens with an empty key.
    keyBox_->setEditText(QString());
}

void TRemoteSearchBar::SaveHistory() const {
    QDir().mkpath(Q(ConfigFolder()));
    QFile file(HistoryFile());
    // The whole file is rewritten on each save; if it can't be opened, that save is dropped
    // silently.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    for (const std::string& entry : history_) {
        // One entry a line: a key holding a line break would become two entries.
        std::string line = entry;
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::replace(line.begin(), line.end(), '\r', ' ');
        file.write(QByteArray::fromStdString(line) + '\n');
    }
}

void TRemoteSearchBar::RefillHistory() {
    // Rebuilds the items from history_ in order, so the box always mirrors the vector.
    keyBox_->clear();
    for (const std::string& entry : history_)
        keyBox_->addItem(Q(entry));
}

// --- the result panel ------------------------------------------------------------------------

TRemoteResultPanel::TRemoteResultPanel(TMainWindowLogic& logic, UiPrompts& prompts, QWidget* parent)
    : QWidget(parent), logic_(logic), prompts_(prompts) {
    setObjectName(QStringLiteral("remoteResultPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    auto* top = new QHBoxLayout;
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("searchResultCaption"));
    caption_->setTextFormat(Qt::PlainText); // the key is the user's text, never markup
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(QStringLiteral("关闭搜索结果"));
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    top->addWidget(caption_, 1);
    top->addWidget(close);
    layout->addLayout(top);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("searchResultList"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("路径"), QStringLiteral("大小"),
                            QStringLiteral("修改日期"), QStringLiteral("属性")});
    // Initial widths of the five columns, in header order.
    const int widths[] = {100, 160, 80, 120, 80};
    for (int i = 0; i < 5; ++i)
        list_->header()->resizeSection(i, widths[i]);
    layout->addWidget(list_, 1);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { GoTo(item); });
    // The panel stays hidden until results arrive.
    hide();
}

void TRemoteResultPanel::AddRow(const TSearchResult& r) {
    auto* item = new QTreeWidgetItem(list_);
    // Names, paths and attribute text come from the server, so they are shown through OneLine.
    item->setText(0, OneLine(r.Name));
    item->setText(1, OneLine(r.ParentPath));
    // Only files get a size; folders and other kinds leave the column empty.
    item->setText(2, r.Kind == kFileKindFile ? Q(FormatSize(r.Size)) : QString());
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(3, Q(FormatRemoteDate(r.Date, logic_.Options().ServerDateTimeFormat)));
    item->setText(4, OneLine(r.AttributeText));
    item->setIcon(
        0, style()->standardIcon(r.Kind == kFileKindDirectory ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    // The row stores the index its hit gets in results_, taken before the push. For example, the
    // first row gets 0 and the third gets 2, so GoTo maps a row back to its hit.
    item->setData(0, Qt::UserRole, static_cast<int>(results_.size()));
    results_.push_back(r);
}

void TRemoteResultPanel::ShowResults(const QString& key, const std::vector<TSearchResult>& results) {
    // List and results_ are cleared together so the row indices restart at 0 and stay in step.
    list_->clear();
    results_.clear();
    // Painting is off while the rows go in, then back on.
    list_->setUpdatesEnabled(false);
    for (const TSearchResult& r : results)
        AddRow(r);
    list_->setUpdatesEnabled(true);
    caption_->setText(Q(SearchCaption(static_cast<int>(results.size()), key.toStdString(), false)));
    show();
}

// Appends without clearing, so the count in the caption is every row now in the list, earlier rows
// included.
void TRemoteResultPanel::AddRunningResult(const QString& key, const TSearchResult& result) {
    AddRow(result);
    caption_->setText(Q(SearchCaption(static_cast<int>(results_.size()), key.toStdString(), true)));
    show();
}

void TRemoteResultPanel::GoTo(QTreeWidgetItem* item) {
    // A null item or a stored index outside results_ is ignored.
    if (!item)
        return;
    const int i = item->data(0, Qt::UserRole).toInt();
    if (i < 0 || i >= static_cast<int>(results_.size()))
        return;
    const TSearchResult& r = results_[static_cast<size_t>(i)];
    switch (logic_.View().GotoSearchResult(r)) {
    case TResultGo::Focused:
        // The view already shows the hit; nothing more to do.
        break;
    case TResultGo::Pending:
        // Its folder is listed first; the queued go-to focuses it when the listing is in.
        logic_.Session().AddLocalCommand(LocalCommandText(TLocalCommand::GoToSearchResult, r.Path()), 0);
        break;
    case TResultGo::NotFound:
        // The view couldn't find the hit, so the user is told.
        prompts_.InfoBox("未找到指定项。", "提示");
        break;
    }
}

} // namespace tarnwick
