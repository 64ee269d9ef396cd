#pragma once
// Adds or edits one bookmark: its name and its local or remote folder.
#include "common/Modes.h"
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnwick {

class TBookmarkMng;

class TfmAddBookmark final : public QDialog {
    Q_OBJECT
public:
    // server: a server bookmark of the owner (siteId, siteType); otherwise a local one.
    TfmAddBookmark(TBookmarkMng& bookmarks, bool server, int32_t siteId, TSiteType siteType, QWidget* parent);
    // id 0: a new bookmark; otherwise that bookmark is edited.
    void SetValues(int32_t id, const QString& name, const QString& path);

    QLineEdit* NameBox() const { return name_; }
    QLineEdit* PathBox() const { return path_; }
    // "确定": checks and stores; false (the dialog stays) when a box needs another value.
    bool Save();

signals:
    // type: 0 local, 1 server; the owner of a server bookmark.
    void saved(int type, int32_t siteId, TSiteType siteType);
    // An edited bookmark's new values.
    void edited(int32_t id, const QString& name, const QString& path);

private:
    void Balloon(QWidget* at, const QString& text);
    void Browse();

    TBookmarkMng& bookmarks_;
    bool server_;
    int32_t siteId_;
    TSiteType siteType_;
    int32_t id_ = 0;
    QLineEdit* name_;
    QLineEdit* path_;
    QPushButton* browse_;
};

} // namespace tarnwick
