#pragma once
// The local side of the window: a path box over a plain view of the local file system.
#include <QWidget>

class QFileSystemModel;
class QLineEdit;
class QTreeView;

namespace tarnwick {

class TLocalPane final : public QWidget {
    Q_OBJECT
public:
    explicit TLocalPane(QWidget* parent);
    // Shows folder when it is one; anything else is ignored.
    void GoTo(const QString& folder);
    // The folder on show (downloads go there).
    QString Folder() const;
    // The selected files and folders (absolute paths).
    QStringList SelectedPaths() const;
    QTreeView* View() const { return view_; }

signals:
    // Remote rows were dropped on the local view (their remote paths).
    void remoteDropped(const QStringList& folders, const QStringList& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* path_;
    QFileSystemModel* model_;
    QTreeView* view_;
};

} // namespace tarnwick
