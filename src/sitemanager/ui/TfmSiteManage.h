#pragma once
// The site manager ("本地站点管理器"): the site tree (tree and list tabs, drag and drop, "移动到..."),
// the seven option pages of the selected site, search, export and import, compaction and "登录".
// The work on the tree and the checks live in TSiteTreeEditor and ValidateSiteFields; this
// dialog shows them.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "sitemanager/TSiteManagerLogic.h"
#include "sitemanager/ui/TServerFields.h"
#include "sitemanager/ui/TSiteDialogHooks.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarnwick {

class TStores;
class TQBalloonHint;
class TSiteSearchPanel;
class TSiteTreeWidget;

class TfmSiteManage final : public QDialog {
    Q_OBJECT
public:
    TfmSiteManage(TStores& stores, TSiteDialogHooks hooks, QWidget* parent = nullptr);
    ~TfmSiteManage() override;

    // The commands of the toolbar and the menus, for the window's tests and scripts.
    void NewGroup();
    void NewSite();
    void CreateNode(const QString& caption, const QString& prompt,
                    const std::function<TSiteTreeNode*(TSiteTreeNode*, const std::string&)>& create);
    bool Save();
    void Delete();
    void Login();
    void Compact();
    void SetSearchMode(bool on);
    void RunSearch();
    void EditSearchResult();
    void MoveSelectedTo(TSiteTreeNode* target, bool ask);
    void OpenMoveDialog();
    void ExportSelected();
    void ImportIntoSelected();
    void ShowPage(int index);

    TSiteTreeEditor& Editor() { return *editor_; }
    TSiteTreeNode* SelectedNode() const;
    void SelectNode(const TSiteTreeNode* node);
    QTreeWidget* TreeView() const;
    QTreeWidget* ListView() const { return list_; }
    QTreeWidget* ResultView() const;
    // The hooks, for tests that answer the questions themselves.
    TSiteDialogHooks& Hooks() { return hooks_; }
    QAction* ToolAction(const QString& text) const; // the toolbar button with that caption
    TQBalloonHint* Balloon() const { return balloon_; }
    QWidget* PageWidget(int index) const;
    QTabBar* PageTabs() const { return pageTabs_; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildToolbar();
    QWidget* BuildGeneralPage();
    QWidget* BuildTransferPage();
    QWidget* BuildConnectionPage();
    QWidget* BuildSecurityPage();
    QWidget* BuildCharsetPage();
    QWidget* BuildAdvancedPage();
    QWidget* BuildTrafficPage();
    QWidget* OptionSpin(const char* key);
    void ConnectRules();
    void UpdateRules();

    void RebuildTree(const TSiteTreeNode* select);
    void RebuildList();
    void OnSelectionChanged();
    void LoadNode(TSiteTreeNode* node);
    void ClearFields();
    void SetFieldsEnabled(bool on);
    TSiteEdit CollectEdit() const;
    void ShowEdit(const TSiteEdit& edit);
    void ShowTraffic(const TTrafficStatistics& t);
    // Asks about unsaved edits of the site being left; false when the user stays.
    bool ResolveUnsaved();
    bool Validate(TCheckPurpose purpose);
    void BalloonAt(QWidget* control, const QString& text, const QString& title = QStringLiteral("提示"));
    void TreeMenu(const QPoint& pos);
    void DeleteNode(TSiteTreeNode* node);
    void SaveSearchTexts();

    TStores& stores_;
    TSiteDialogHooks hooks_;
    std::unique_ptr<TSiteTreeEditor> editor_;
    TSearchTexts searchTexts_;
    TQBalloonHint* balloon_;
    QToolBar* toolbar_;
    QTabWidget* leftTabs_;
    TSiteTreeWidget* tree_;
    QTreeWidget* list_;
    QWidget* panes_;
    TSiteSearchPanel* searchPanel_;
    QTabBar* pageTabs_;
    QStackedWidget* pages_;

    // 常规
    TServerFields fields_; // the login boxes both dialogs share
    QPlainTextEdit* note_;
    QLabel* secureIcon_;
    QLabel* zipIcon_;
    QComboBox* sslVersion_;
    QLabel* sslVersionLabel_;
    QCheckBox* controlIp_;
    // 流量统计
    std::vector<QLabel*> traffic_;

    // The site shown and its values as loaded, to tell unsaved edits.
    TSiteTreeNode* shown_ = nullptr;
    std::optional<TSiteEdit> loaded_;
    TTrafficStatistics shownTraffic_;
    bool loading_ = false;
};

} // namespace tarnwick
