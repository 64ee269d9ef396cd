#pragma once
// The permissions of the selected remote entries: nine check boxes and the permission text kept
// in step, and "应用到所有子目录和文件" for whole trees. "应用" hands the mode to the operation.
#include <QDialog>
#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tarnwick {

struct TAttributeInfo {
    int Folders = 0;
    int Files = 0;
    QString Name; // the one entry's name, or empty for several
    bool FirstIsFolder = false;
    QString Server;        // the session's host
    int64_t Size = 0;      // the first entry's size
    QString Time;          // the one entry's time, already formatted ("" when unknown)
    QString AttributeText; // the first entry's attribute text
};

class TfmAttribute final : public QDialog {
public:
    using Apply = std::function<void(const std::string& mode, bool recursive)>;
    TfmAttribute(const TAttributeInfo& info, Apply apply, QWidget* parent = nullptr);

    QString PermissionText() const;
    QCheckBox* Bit(int index) const { return bits_[static_cast<size_t>(index)]; }
    QLineEdit* PermissionBox() const { return permission_; }
    QPushButton* ApplyButton() const { return applyButton_; }
    void accept() override;

private:
    void BitsChanged();
    void TextChanged();
    void ApplyNow();

    Apply apply_;
    std::array<QCheckBox*, 9> bits_{};
    QLineEdit* permission_;
    QCheckBox* recursive_;
    QPushButton* applyButton_;
    bool syncing_ = false;
};

} // namespace tarnwick
