#pragma once
// "确认文件替换": the overwrite question, asked while the session waits before a transfer's data
// connection. One of the six buttons (or the countdown) answers; the window's close is removed.
#include <QDialog>
#include <memory>

#include "client/TOverwriteCountdown.h"
#include "client/TOverwriteDecision.h"
#include "mainwindow/TWindowOptions.h"

class QComboBox;
class QPushButton;
class QTimer;

namespace tarnwick {

class TfmFileConfirmedDlg final : public QDialog {
    Q_OBJECT
public:
    TfmFileConfirmedDlg(const TOverwriteQuestion& question, TWindowOptions& options, QWidget* parent);
    ~TfmFileConfirmedDlg() override;
    TOverwriteAnswer Answer() const { return answer_; }
    // One second of the countdown (the timer's step; tests call it directly).
    void Tick();
    QPushButton* Button(TOverwriteAnswer answer) const { return buttons_[static_cast<int>(answer)]; }

protected:
    void reject() override {} // Esc and the close box do not answer

private:
    void Choose(TOverwriteAnswer answer);

    TWindowOptions& options_;
    TOverwriteCountdown countdown_;
    TOverwriteAnswer answer_ = TOverwriteAnswer::Skip;
    QPushButton* buttons_[6] = {};
    QString captions_[6];
    QComboBox* choice_ = nullptr;
    QComboBox* seconds_ = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace tarnwick
