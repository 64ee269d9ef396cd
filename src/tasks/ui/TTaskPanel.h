#pragma once
// The task panel: the task list (vstTaskList) with its columns and progress bars, the search box
// and the summary label. It is the task manager's surface in the window: repaints, messages,
// questions, the completion sound and the tray notices go through it.
#include <QAbstractItemModel>
#include <QWidget>
#include <functional>

#include "tasks/TTaskManage.h"

class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QTreeView;

namespace tarnwick {

class TTaskModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TTaskModel(TTaskManage& manager, QObject* parent = nullptr);

    static QStringList ColumnTitles();
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Reset();
    void Refresh(int id); // one task's row and its group's row
    QModelIndex IndexOf(int id) const;
    int IdOf(const QModelIndex& index) const; // task or group id, 0 for none
    bool IsGroup(const QModelIndex& index) const;

private:
    TTaskManage& manager_;
};

class TTaskPanel final : public QWidget, public TTaskSurface {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString& title, const QString& text)> Notice; // tray balloon
        std::function<void()> ShowPanel;
        std::function<void(const QString& text, const QString& title)> Message; // else a message box
        std::function<bool(const QString& text, const QString& title)> Ask;     // else a message box
    };
    TTaskPanel(TTaskManage& manager, Hooks hooks, QWidget* parent = nullptr);
    ~TTaskPanel() override;

    QTreeView* List() const { return list_; }
    TTaskModel* Model() const { return model_; }
    QLineEdit* SearchBox() const { return search_; }
    QLabel* InfoLabel() const { return info_; }
    QMenu* PopupMenu() const { return popup_; }
    void SetPopupMenu(QMenu* menu) { popup_ = menu; }

    std::vector<int> SelectedTaskIds() const; // tasks only, in display order
    int FocusedTaskId() const;                // 0 when the focus is no task
    void ApplyFilter();
    void ExpandAll(bool expand);

    // TTaskSurface
    void TasksChanged() override;
    void TaskUpdated(int id) override;
    void TaskInfoChanged(const std::string& text) override;
    void ShowTask(int id) override;
    void Message(const std::string& text, const std::string& title) override;
    bool Ask(const std::string& text, const std::string& title) override;
    void PlaySound(const std::string& file) override;
    void Notice(const std::string& title, const std::string& text, int ms) override;

signals:
    void taskActivated(int id);
    void selectionChanged();

private:
    TTaskManage& manager_;
    Hooks hooks_;
    TTaskModel* model_;
    QTreeView* list_;
    QLineEdit* search_;
    QLabel* info_;
    QMenu* popup_ = nullptr;
    QTimer* tick_;
    QTimer* findKey_; // tmFindTaskKey
};

} // namespace tarnwick
