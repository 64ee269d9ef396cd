#pragma once
// The wizard that changes the login password of the connected account: the old password, the
// new one twice, then a last page; "完成" hands both to the operation. The boxes are masked and
// their texts are never written anywhere but into the command.
#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tarnwick {

class TQBalloonHint;

class TfmChangePassword final : public QDialog {
public:
    using Apply = std::function<void(const std::string& oldPassword, const std::string& newPassword)>;
    explicit TfmChangePassword(Apply apply, QWidget* parent = nullptr);

    int Page() const; // 1 to 3
    QLineEdit* OldBox() const { return old_; }
    QLineEdit* NewBox() const { return new_; }
    QLineEdit* ConfirmBox() const { return confirm_; }
    QPushButton* BackButton() const { return back_; }
    QPushButton* NextButton() const { return next_; }
    TQBalloonHint* Balloon() const { return balloon_; }

    void Next(); // "下一步" or, on the last page, "完成"
    void Back();

private:
    void ShowPage(int page);

    Apply apply_;
    QStackedWidget* pages_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* confirm_;
    QPushButton* back_;
    QPushButton* next_;
    TQBalloonHint* balloon_;
};

} // namespace tarnwick
