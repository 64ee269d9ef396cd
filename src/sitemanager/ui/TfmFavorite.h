#pragma once
// The local favourites ("本地收藏夹"): the list, editing, deleting and clearing (with each
// favourite's bookmarks, snapshots, cases and history), connecting, the traffic figures of the
// last session and in total, and "添加到站点管理器".
#include <QDialog>
#include <vector>

#include "sitemanager/ui/TServerFields.h"
#include "sitemanager/ui/TSiteDialogHooks.h"
#include "store/TFavoriteDatabaseMng.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;

namespace tarnwick {

class TStores;
class TQBalloonHint;

class TfmFavorite final : public QDialog {
    Q_OBJECT
public:
    TfmFavorite(TStores& stores, TSiteDialogHooks hooks, QWidget* parent = nullptr);

    void New();
    bool Save();
    void Delete();
    void Clear();
    void Login();
    // Adds the chosen favourite to the site manager as a site below the root.
    void AddToSiteManager();
    // Loads the favourite of that id into the fields.
    void Choose(int32_t id);

    bool Changed() const { return changed_; }
    int32_t ChosenId() const;
    QComboBox* List() const { return list_; }
    // The hooks, for tests that answer the questions themselves.
    TSiteDialogHooks& Hooks() { return hooks_; }
    QAction* ToolAction(const QString& text) const;
    TQBalloonHint* Balloon() const { return balloon_; }
    // The ten figures of the statistics panel, in the panel's order.
    QString Figure(int index) const;
    QComboBox* TlsChoice() const { return tls_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Refill(int32_t select);
    void Load(int32_t id);
    void SetFieldsEnabled(bool on);
    void ClearFields();
    bool Check();
    void BalloonAt(QWidget* control, const QString& text);
    FavoriteInfo Collect() const;

    TStores& stores_;
    TSiteDialogHooks hooks_;
    TQBalloonHint* balloon_;
    QToolBar* toolbar_;
    QComboBox* list_;
    TServerFields fields_; // the login boxes both dialogs share
    QComboBox* tls_;
    QPushButton* toSites_;
    std::vector<QLabel*> figures_;
    bool loading_ = false;
    bool changed_ = false;
};

} // namespace tarnwick
