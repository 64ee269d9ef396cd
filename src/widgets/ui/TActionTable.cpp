/*
 * Keeps one entry per id, holding the QAction and optional callbacks for its enabled and checked
 * state, which Update refreshes for all entries at once. Add builds an action from a spec and
 * wires its command, Adopt registers an action made elsewhere with no callbacks, Get and Find look
 * one up by id, and Fill puts actions and separators into a menu or toolbar. A command run through
 * an action built by Add calls Update afterwards; any other change to the state must call Update
 * itself.
 */
#include "widgets/ui/TActionTable.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QWidget>
#include <utility>

namespace tarnwick {

// The owner is the QObject parent, so the table is deleted with its window; every action made by
// Add is also parented to the owner.
TActionTable::TActionTable(QWidget* owner) : QObject(owner), owner_(owner) {}

QAction* TActionTable::Add(const TActionSpec& spec) {
    // Ids must be unique; the assert catches a duplicate only in debug builds.
    Q_ASSERT(!entries_.contains(spec.Id));
    auto* action = new QAction(spec.Icon, spec.Text, owner_);
    action->setObjectName(spec.Id);
    action->setStatusTip(spec.Help);
    // The menus keep their plain look; icons are for the toolbars.
    action->setIconVisibleInMenu(false);
    if (!spec.Shortcut.isEmpty()) {
        action->setShortcut(spec.Shortcut);
        owner_->addAction(action); // the shortcut works wherever the focus is in the window
    }
    if (spec.Checked) {
        action->setCheckable(true);
        action->setChecked(spec.Checked());
    }
    if (spec.Run)
        connect(action, &QAction::triggered, this, [this, run = spec.Run] {
            run();
            Update(); // what the command changed shows at once in every menu and bar
        });
    // The callbacks are stored with the entry so Update can call them again later.
    entries_.insert(spec.Id, {action, spec.Enabled, spec.Checked});
    if (spec.Enabled)
        action->setEnabled(spec.Enabled());
    return action;
}

QAction* TActionTable::Adopt(const QString& id, QAction* action, const QString& text, const QString& help) {
    Q_ASSERT(!entries_.contains(id));
    action->setObjectName(id);
    action->setText(text);
    action->setStatusTip(help);
    entries_.insert(id, {action, {}, {}});
    return action;
}

QAction* TActionTable::Get(const QString& id) const {
    const auto it = entries_.constFind(id);
    // Get is for ids that must exist: it asserts in debug builds and returns nullptr otherwise.
    // Find is for ids that may be absent.
    Q_ASSERT(it != entries_.constEnd());
    return it == entries_.constEnd() ? nullptr : it->Action;
}

QAction* TActionTable::Find(const QString& id) const {
    const auto it = entries_.constFind(id);
    return it == entries_.constEnd() ? nullptr : it->Action;
}

void TActionTable::Update() {
    for (const Entry& e : std::as_const(entries_)) {
        if (e.Enabled)
            e.Action->setEnabled(e.Enabled());
        if (e.Checked)
            e.Action->setChecked(e.Checked());
    }
}

void TActionTable::Fill(QWidget* target, std::initializer_list<const char*> ids) const {
    QStringList list;
    for (const char* id : ids)
        list << QString::fromLatin1(id);
    Fill(target, list);
}

void TActionTable::Fill(QWidget* target, const QStringList& ids) const {
    for (const QString& id : ids) {
        // "-" adds a separator only to a QMenu or QToolBar; any other target gets nothing for it.
        if (id == QStringLiteral("-")) {
            if (auto* menu = qobject_cast<QMenu*>(target))
                menu->addSeparator();
            else if (auto* bar = qobject_cast<QToolBar*>(target))
                bar->addSeparator();
        } else if (QAction* action = Get(id)) {
            target->addAction(action);
        }
    }
}

} // namespace tarnwick
