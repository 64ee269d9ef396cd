#pragma once
// Opens the window's dialogs without blocking: at most one of each type at a time (a second
// request raises the open one), opened with open() and deleted when closed. A modal exec() is
// kept for the yes/no questions and for the questions a session event waits for.
#include <QDialog>
#include <QPointer>
#include <map>
#include <typeindex>
#include <typeinfo>

namespace tarnwick {

class TDialogOpener {
public:
    explicit TDialogOpener(QWidget* parent) : parent_(parent) {}

    // make(parent) creates and wires the dialog; it is called only when none of type T is open.
    template <class T, class Make> T* Open(Make&& make) {
        QPointer<QDialog>& slot = open_[std::type_index(typeid(T))];
        if (slot) {
            slot->raise();
            slot->activateWindow();
            return static_cast<T*>(slot.data());
        }
        T* dialog = make(parent_);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        slot = dialog;
        dialog->open();
        return dialog;
    }

    // The open dialog of type T, if any.
    template <class T> T* Current() const {
        const auto it = open_.find(std::type_index(typeid(T)));
        return it == open_.end() ? nullptr : static_cast<T*>(it->second.data());
    }

private:
    QWidget* parent_;
    std::map<std::type_index, QPointer<QDialog>> open_;
};

} // namespace tarnwick
