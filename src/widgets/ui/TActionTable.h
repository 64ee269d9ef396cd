#pragma once
// The window's commands: each one QAction with its text, help line (shown in the status bar),
// icon, shortcut, and the rules that enable and check it, registered once under an id. Menus,
// toolbars, the tray menu and context menus are filled from the table by id, so a toolbar button
// and its menu item are the same action.
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>

class QAction;
class QWidget;

namespace tarnwick {

struct TActionSpec {
    QString Id; // "area.command"
    QString Text;
    QString Help;
    std::function<void()> Run;
    QIcon Icon;
    QKeySequence Shortcut;
    std::function<bool()> Enabled; // empty: always enabled
    std::function<bool()> Checked; // set: the action is checkable and shows this state
};

class TActionTable final : public QObject {
    Q_OBJECT
public:
    // owner: the window whose shortcuts the actions are.
    explicit TActionTable(QWidget* owner);

    QAction* Add(const TActionSpec& spec);
    // An action Qt made (the show/hide item of a dock or a bar) taken into the table.
    QAction* Adopt(const QString& id, QAction* action, const QString& text, const QString& help);
    // nullptr for an id never registered.
    QAction* Get(const QString& id) const;
    // The same for ids that may be missing on purpose (commands of features not built in).
    QAction* Find(const QString& id) const;
    // Enabled and checked states from their rules; call after a state they read changed.
    void Update();
    // Appends the actions named by ids to a menu or a toolbar; "-" is a separator.
    void Fill(QWidget* target, std::initializer_list<const char*> ids) const;
    void Fill(QWidget* target, const QStringList& ids) const;

private:
    struct Entry {
        QAction* Action = nullptr;
        std::function<bool()> Enabled;
        std::function<bool()> Checked;
    };
    QWidget* owner_;
    QHash<QString, Entry> entries_;
};

} // namespace tarnwick
