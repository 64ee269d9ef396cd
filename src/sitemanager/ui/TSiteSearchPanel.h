#pragma once
// The search of the site manager ("查找"): which field to look in (site name, server address, user
// name), the text with the texts searched before, an optional range of creation dates, and the
// results, sorted by a click on a column's header. The dialog around it edits, logs in to and
// deletes the chosen result.
#include <QWidget>
#include <vector>

#include "sitemanager/TSiteManagerLogic.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace tarnwick {

struct TSiteDialogHooks;

class TSiteSearchPanel final : public QWidget {
    Q_OBJECT
public:
    // texts: the texts searched before (offered in the text box; each search adds its own).
    TSiteSearchPanel(TSiteTreeEditor& editor, TSearchTexts& texts, const TSiteDialogHooks& hooks,
                     QWidget* parent = nullptr);

    // Searches with what the panel shows and lists the results (a reversed date range is refused
    // with a hint).
    void Run();
    void FocusText();
    // The group or site of the chosen result, or null after a hint or notice why: nothing chosen,
    // it is gone from the tree, or (needSearch) nothing has been searched yet.
    TSiteTreeNode* ChosenNode(bool needSearch);
    QTreeWidget* ResultView() const { return results_; }

signals:
    void Hint(QWidget* control, const QString& text); // shown in a balloon at control
    void EditRequested();                             // a double click or "编辑"
    void LoginRequested();                            // "登录"
    void DeleteRequested();                           // "删除"

private:
    void SortBy(int column);
    void FillResults();
    void ResultMenu(const QPoint& pos);

    TSiteTreeEditor& editor_;
    TSearchTexts& texts_;
    const TSiteDialogHooks& hooks_;
    QRadioButton* byName_;
    QRadioButton* byAddress_;
    QRadioButton* byUser_;
    QComboBox* text_;
    QCheckBox* useDates_;
    QDateEdit* from_;
    QDateEdit* to_;
    QPushButton* searchButton_;
    QTreeWidget* results_;
    QLabel* status_;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    std::vector<TSiteSearchResult> found_;
};

} // namespace tarnwick
