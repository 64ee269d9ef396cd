#pragma once
// The bookmark manager: the owners on the left (local bookmarks, then every stored site and
// favourite), their bookmarks on the right with a search box, and the commands to add, delete,
// edit and list every bookmark.
#include "common/Modes.h"
#include <QDialog>

class QLabel;
class QLineEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarnwick {

class TStores;
class UiPrompts;
struct BookmarkRow;

class TfmBookMarkManage final : public QDialog {
    Q_OBJECT
public:
    // (siteId, siteType): the owner whose node is selected on show; a negative id selects none.
    TfmBookMarkManage(TStores& stores, UiPrompts& prompts, int32_t siteId, TSiteType siteType,
                      QWidget* parent);

    QTreeWidget* Owners() const { return tree_; }
    QTreeWidget* List() const { return list_; }
    QLineEdit* SearchBox() const { return search_; }
    QLabel* Caption() const { return caption_; }

    // "刷新": the list of the selected node again.
    void Refresh();
    // "全部书签".
    void ListAll();
    void DeleteFocused();
    void EditFocused();
    void AddLocal();
    void AddServer();
    // Hides the rows whose name and path both lack the key.
    void ApplyFilter();

signals:
    void bookmarkChanged(int type, int32_t siteId, TSiteType siteType);

private:
    void FillTree();
    void FillList(const std::vector<BookmarkRow>& rows);
    void UpdateCaption();
    void SelectOwner(int32_t siteId, TSiteType siteType, bool reload);
    void Balloon(QWidget* at, const QString& text);

    TStores& stores_;
    UiPrompts& prompts_;
    QTreeWidget* tree_;
    QTreeWidget* list_;
    QLineEdit* search_;
    QLabel* caption_;
    QTimer* filterTimer_;
    bool quietSelect_ = false;
};

} // namespace tarnwick
