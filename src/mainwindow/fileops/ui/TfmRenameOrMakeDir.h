#pragma once
// The name dialog of rename (mode 0), new folder (1) and new empty file (2). "确定" hands the
// name to the operation, which answers with done or a balloon text for the name box.
#include <QDialog>
#include <functional>

#include "client/TFileOperations.h"

class QCheckBox;
class QLineEdit;

namespace tarnwick {

class TQBalloonHint;

class TfmRenameOrMakeDir final : public QDialog {
public:
    enum Mode { Rename = 0, NewFolder = 1, NewFile = 2 };
    using Apply = std::function<TOpCheck(const std::string& name, bool edit)>;
    // name: the old name (rename) or the folder's last name ("/" for the root).
    TfmRenameOrMakeDir(Mode mode, const QString& name, Apply apply, QWidget* parent = nullptr);

    QLineEdit* NameBox() const { return nameBox_; }
    TQBalloonHint* Balloon() const { return balloon_; }
    void accept() override;

private:
    Apply apply_;
    QLineEdit* nameBox_;
    QCheckBox* edit_ = nullptr;
    TQBalloonHint* balloon_;
};

} // namespace tarnwick
