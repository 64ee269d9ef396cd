#pragma once
// "修改名称": a snapshot's name and memo; its other values stay as they are.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace tarnwick {

class TQBalloonHint;
class TSnapShotDatabaseMng;

class TfmEditSnapShot final : public QDialog {
    Q_OBJECT
public:
    TfmEditSnapShot(TSnapShotDatabaseMng& store, int32_t id, QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return name_; }
    bool Apply(); // "确定": false when the name is empty (the dialog stays)

private:
    TSnapShotDatabaseMng& store_;
    int32_t id_;
    QLineEdit* name_;
    QPlainTextEdit* memo_;
    QCheckBox* compressed_;
    TQBalloonHint* balloon_;
};

} // namespace tarnwick
