/*
 * Builds a panel that searches the site tree by name, server address or user name, optionally
 * limited to a range of creation days, and lists the hits in a tree view sorted by header clicks.
 * Run reads the controls, records the text, fills found_ from the editor, resets sorting and
 * repaints through FillResults. SortBy reorders found_ in place and repaints the same way. Each
 * row keeps its site id in column 0's user data, which ChosenNode looks up in the editor's tree.
 * Input problems go out through the Hint signal, and store failures through the hooks' Notice.
 */
#include "sitemanager/ui/TSiteSearchPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/StringUtils.h"
#include "sitemanager/ui/TSiteDialogHooks.h"

namespace tarnwick {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Days of a date as the stores keep them.
TDateTime DayOf(const QDate& d) {
    // Builds the stored value from the date's year, month and day only, whatever time of day the
    // edit holds.
    return EncodeDateTime(d.year(), d.month(), d.day());
}

} // namespace

TSiteSearchPanel::TSiteSearchPanel(TSiteTreeEditor& editor, TSearchTexts& texts,
                                   const TSiteDialogHooks& hooks, QWidget* parent)
    : QWidget(parent), editor_(editor), texts_(texts), hooks_(hooks) {
    auto* v = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    byName_ = new QRadioButton(QStringLiteral("站点名称"));
    byAddress_ = new QRadioButton(QStringLiteral("服务器地址"));
    byUser_ = new QRadioButton(QStringLiteral("用户名"));
    byName_->setChecked(true);
    text_ = new QComboBox;
    text_->setEditable(true);
    text_->setMinimumWidth(220);
    for (const std::string& t : texts_.Items())
        text_->addItem(Q(t));
    // Adding items to an empty editable combo makes the first one current, so the edit text is
    // cleared and the box opens empty.
    text_->setCurrentText(QString());
    top->addWidget(byName_, 0, 0);
    top->addWidget(byAddress_, 1, 0);
    top->addWidget(byUser_, 2, 0);
    top->addWidget(text_, 0, 1);
    // The text box moves beside the field chosen.
    for (QRadioButton* r : {byName_, byAddress_, byUser_})
        connect(r, &QRadioButton::toggled, this, [this, top, r](bool on) {
            if (!on)
                return;
            // The box is taken out and put back in the chosen button's row, column 1: choosing
            // byUser_ puts it in row 2.
            top->removeWidget(text_);
            top->addWidget(text_, r == byName_ ? 0 : r == byAddress_ ? 1 : 2, 1);
        });
    useDates_ = new QCheckBox(QStringLiteral("创建日期范围"));
    from_ = new QDateEdit(QDate::currentDate());
    // The default range runs from today to tomorrow.
    to_ = new QDateEdit(QDate::currentDate().addDays(1));
    for (QDateEdit* d : {from_, to_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Both date edits start disabled; the two connections below enable and disable them
        // together with the checkbox.
        d->setEnabled(false);
    }
    connect(useDates_, &QCheckBox::toggled, from_, &QWidget::setEnabled);
    connect(useDates_, &QCheckBox::toggled, to_, &QWidget::setEnabled);
    top->addWidget(useDates_, 0, 2);
    top->addWidget(new QLabel(QStringLiteral("从")), 1, 2);
    top->addWidget(from_, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("到")), 2, 2);
    top->addWidget(to_, 2, 3);
    searchButton_ = new QPushButton(QStringLiteral("搜索(&R)"));
    searchButton_->setDefault(true);
    top->addWidget(searchButton_, 0, 4);
    // The stretch on the empty column 5 keeps the controls packed to the left.
    top->setColumnStretch(5, 1);
    v->addLayout(top);
    results_ = new QTreeWidget;
    results_->setRootIsDecorated(false);
    results_->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("服务器地址"),
                               QStringLiteral("用户名"), QStringLiteral("端口"), QStringLiteral("注释"),
                               QStringLiteral("创建日期")});
    // Header clicks go to SortBy below; the view's own sorting is not switched on, so rows stay in
    // found_'s order.
    results_->header()->setSectionsClickable(true);
    results_->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(results_, 1);
    status_ = new QLabel(QStringLiteral("搜索结果"));
    v->addWidget(status_);
    connect(searchButton_, &QPushButton::clicked, this, [this] { Run(); });
    connect(results_, &QTreeWidget::itemDoubleClicked, this, [this] { emit EditRequested(); });
    connect(results_->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
    connect(results_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ResultMenu(pos); });
}

void TSiteSearchPanel::FocusText() {
    text_->setFocus();
}

void TSiteSearchPanel::Run() {
    // A reversed range is refused only when dates are in use; equal dates pass.
    if (useDates_->isChecked() && to_->date() < from_->date()) {
        emit Hint(from_, QStringLiteral("开始日期不能大于结束日期."));
        return;
    }
    const std::string text = text_->currentText().toStdString();
    // The text goes to the front of the drop-down only when no exact, case-sensitive match is
    // listed; empty text is never added.
    if (!text.empty() && text_->findText(Q(text), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        text_->insertItem(0, Q(text));
        text_->setCurrentIndex(0);
    }
    // The text is handed to texts_ even when it is empty.
    texts_.Remember(text);
    // Address wins over user, and name is the fallback when neither is checked.
    const auto field = byAddress_->isChecked() ? TSiteDatabaseMng::SearchByAddress
                       : byUser_->isChecked()  ? TSiteDatabaseMng::SearchByUser
                                               : TSiteDatabaseMng::SearchByName;
    try {
        found_ =
            editor_.Search(field, text, useDates_->isChecked(), DayOf(from_->date()), DayOf(to_->date()));
    } catch (const std::exception& e) {
        // On failure the list is emptied, so no earlier results stay on show.
        found_.clear();
        hooks_.Notice(window(), QStringLiteral("错误"), Q(e.what()), true);
    }
    // Results arrive in the editor's order, so no column is marked; because -1 never equals a
    // column, the next header click sorts ascending.
    sortColumn_ = -1;
    FillResults();
    status_->setText(Q(SearchStatusText(found_)));
}

TSiteTreeNode* TSiteSearchPanel::ChosenNode(bool needSearch) {
    // The hint appears only when both found_ and the view are empty.
    if (needSearch && found_.empty() && results_->topLevelItemCount() == 0) {
        emit Hint(searchButton_, QStringLiteral("请先进行搜索，然后才能编辑。"));
        return nullptr;
    }
    QTreeWidgetItem* item = results_->currentItem();
    if (!item) {
        emit Hint(results_, QStringLiteral("请先选择一个分组或站点。"));
        return nullptr;
    }
    // Column 0's user data holds the SiteID written by FillResults; the node can be gone if the
    // tree changed after the search.
    TSiteTreeNode* node = editor_.Tree().FindBySiteID(item->data(0, Qt::UserRole).toInt());
    if (!node)
        hooks_.Notice(window(), QStringLiteral("提示"), QStringLiteral("此站点或分组已不存在。"));
    return node;
}

void TSiteSearchPanel::SortBy(int column) {
    // Clicking column 2 sorts ascending, clicking it again sorts descending, and clicking column 4
    // next starts ascending again.
    sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
    sortColumn_ = column;
    // Type and date sort in reverse (groups first, newest first); the port as a number.
    std::stable_sort(
        found_.begin(), found_.end(), [&](const TSiteSearchResult& a, const TSiteSearchResult& b) {
            int c = 0;
            switch (column) {
            case 1:
                // Reversed: b's stored type minus a's, so higher stored values come first when
                // ascending.
                c = ToStored(b.SiteType) - ToStored(a.SiteType);
                break;
            case 4:
                // A three-way result of -1, 0 or 1; the bool comparison converts to 1.
                c = a.Port < b.Port ? -1 : a.Port > b.Port;
                break;
            case 6:
                // Reversed: a later date gives -1, so newer results come first when ascending.
                c = b.BuildSiteDateTime < a.BuildSiteDateTime ? -1
                                                              : b.BuildSiteDateTime > a.BuildSiteDateTime;
                break;
            default: {
                const auto text = [&](const TSiteSearchResult& r) {
                    // Column 0 is the name, 2 the address and 3 the user; any other column, in
                    // practice 5, compares the note, without regard to case.
                    return Q(column == 0   ? r.ServerName
                             : column == 2 ? r.ServerAddr
                             : column == 3 ? r.UserName
                                           : r.Note);
                };
                c = text(a).compare(text(b), Qt::CaseInsensitive);
            }
            }
            // Ties return false either way, so stable_sort keeps the earlier order among equal
            // rows.
            return sortAscending_ ? c < 0 : c > 0;
        });
    FillResults();
}

void TSiteSearchPanel::FillResults() {
    results_->clear();
    for (const TSiteSearchResult& r : found_) {
        const bool group = r.SiteType == TSiteType::Group;
        // Groups show only name, type and date; the other columns stay empty.
        const QString date = Q(FormatDateTime("yyyy-mm-dd hh:nn:ss", r.BuildSiteDateTime));
        auto* item = new QTreeWidgetItem(
            results_, {Q(r.ServerName), group ? QStringLiteral("<分组>") : QStringLiteral("<站点>"),
                       group ? QString() : Q(r.ServerAddr), group ? QString() : Q(r.UserName),
                       group ? QString() : QString::number(r.Port), group ? QString() : Q(r.Note), date});
        // The id ChosenNode reads back to find the node.
        item->setData(0, Qt::UserRole, r.SiteID);
        for (int i = 0; i < item->columnCount(); ++i)
            item->setToolTip(i, item->text(i).toHtmlEscaped());
        // Shades the sorted column's cell in each row.
        if (sortColumn_ >= 0)
            item->setBackground(sortColumn_, QColor(0xEE, 0xF4, 0xFF));
    }
}

void TSiteSearchPanel::ResultMenu(const QPoint& pos) {
    QMenu menu(this);
    QTreeWidgetItem* item = results_->currentItem();
    // A group is recognised by the type column's text, which must match the label FillResults
    // writes.
    const bool group = item && item->text(1) == QStringLiteral("<分组>");
    QAction* login = menu.addAction(QStringLiteral("登录"), this, [this] { emit LoginRequested(); });
    QAction* edit = menu.addAction(QStringLiteral("编辑"), this, [this] { emit EditRequested(); });
    QAction* del = menu.addAction(QStringLiteral("删除"), this, [this] { emit DeleteRequested(); });
    // Logging in is offered only for a site; editing and deleting are offered for any chosen row.
    login->setEnabled(item && !group);
    edit->setEnabled(item);
    del->setEnabled(item);
    // The position is relative to the viewport, so it is mapped from there to the screen before
    // the menu runs modally.
    menu.exec(results_->viewport()->mapToGlobal(pos));
}

} // namespace tarnwick
