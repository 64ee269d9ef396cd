#pragma once
// Item model over one plain remote tree (tree view, folder tree or file list). It only adapts:
// the tree keeps the records, and its change notifications arrive here one run of rows at a
// time (a whole folder refill is one removal and one insertion).
#include <QAbstractItemModel>
#include <QIcon>
#include <functional>

#include "client/TRemoteTree.h"
#include "client/TRemoteTreeListener.h"

namespace tarnwick {

class TMainWindowLogic;

class RemoteTreeModel final : public QAbstractItemModel, private TRemoteTreeListener {
    Q_OBJECT
public:
    // Roles beyond Qt's.
    enum Role { StaticTextRole = Qt::UserRole + 1, WeekdayRole, NodeRole, RowMarkRole };

    RemoteTreeModel(TMainWindowLogic& logic, int viewId, QObject* parent = nullptr);
    ~RemoteTreeModel() override;

    int ViewId() const { return viewId_; }
    TRemoteTree& Tree() const { return tree_; }
    QModelIndex IndexOf(const TRemoteNode* node, int column = 0) const;
    static TRemoteNode* NodeOf(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    // Dragged rows carry their remote paths ("D\t" or "F\t" + path, one a line) as kRemoteMime.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    static constexpr const char* kRemoteMime = "application/x-tarnwick-remote-paths";

signals:
    // Folders below parent kept their Expanded state through a refill: the view re-applies it.
    void subtreeRestored(const QModelIndex& parent);

private:
    TRemoteNode* NodeOrTop(const QModelIndex& index) const;
    void ChildrenAboutToBeRemoved(TRemoteNode* parent, int first, int last) override;
    void ChildrenRemoved(TRemoteNode* parent) override;
    void ChildrenAboutToBeInserted(TRemoteNode* parent, int first, int last) override;
    void ChildrenInserted(TRemoteNode* parent) override;
    void ChildrenAboutToBeReordered(TRemoteNode* parent) override;
    void ChildrenReordered(TRemoteNode* parent) override;
    void NodeChanged(TRemoteNode* node) override;
    void SubtreeRestored(TRemoteNode* parent) override;
    void AboutToBeReset() override;
    void Reset() override;

    TMainWindowLogic& logic_;
    int viewId_;
    TRemoteTree& tree_;
    QModelIndexList persistent_;
    std::vector<TRemoteNode*> persistentNodes_;
    QIcon folderIcon_, fileIcon_, rootIcon_;
};

} // namespace tarnwick
