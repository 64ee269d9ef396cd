#pragma once
// The re-login dialog ("登录用户和密码") offered after a refused login.
#include <QDialog>
#include <functional>

#include "client/UiPrompts.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tarnwick {

class TfmRelogin final : public QDialog {
    Q_OBJECT
public:
    // balloon shows an input error at a control of this dialog.
    TfmRelogin(const TReloginData& preset, const std::string& anonymousPassword,
               std::function<void(QWidget*, const QString&)> balloon, QWidget* parent = nullptr);
    TReloginData Result() const;
    void accept() override;

private:
    QLineEdit* user_;
    QLineEdit* password_;
    QComboBox* type_;
    QCheckBox* tls_ = nullptr; // shown when the server refused a plain login and wants TLS
    std::function<void(QWidget*, const QString&)> balloon_;
};

} // namespace tarnwick
