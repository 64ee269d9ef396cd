#pragma once
// The login wizard ("登录站点向导..."): five pages that collect a server, a login, the start
// folders and a proxy, store them as a local favourite, and connect to it on "完成".
#include <QWizard>
#include <string>

class QComboBox;
class QLineEdit;

namespace tarnwick {

class TConnectStores;
class TQBalloonHint;

class TfmLoginWizard final : public QWizard {
    Q_OBJECT
public:
    TfmLoginWizard(TConnectStores& stores, const std::string& anonymousPassword, QWidget* parent = nullptr);
    int32_t NewFavoriteId() const { return newId_; }
    bool validateCurrentPage() override;

private:
    void Balloon(QWidget* control, const QString& text);

    TConnectStores& stores_;
    TQBalloonHint* balloon_;
    QLineEdit* address_;
    QLineEdit* port_;
    QLineEdit* name_;
    QLineEdit* user_;
    QLineEdit* password_;
    QComboBox* passwordType_;
    QLineEdit* localPath_;
    QLineEdit* remotePath_;
    QComboBox* proxy_;
    int32_t newId_ = -1;
};

} // namespace tarnwick
