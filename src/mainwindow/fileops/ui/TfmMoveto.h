#pragma once
// The target folder of a move: a box listing every listed folder of the tree view (indented),
// or a path typed in. "确定" hands the text to the operation.
#include <QDialog>
#include <functional>
#include <vector>

#include "client/TFileOperations.h"
#include "mainwindow/remote/TRemoteView.h"

class QComboBox;

namespace tarnwick {

class TQBalloonHint;

class TfmMoveto final : public QDialog {
public:
    using Apply = std::function<TOpCheck(const std::string& target)>;
    TfmMoveto(const QString& caption, const std::vector<TFolderListItem>& folders, Apply apply,
              QWidget* parent = nullptr);
    QComboBox* Box() const { return box_; }
    void accept() override;

private:
    Apply apply_;
    QComboBox* box_;
    TQBalloonHint* balloon_;
};

} // namespace tarnwick
