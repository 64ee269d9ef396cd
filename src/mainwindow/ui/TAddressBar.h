#pragma once
// The address bar: host (with the favourites' addresses), port, user and password, the
// "匿名" link and "连接". Enter in any box or the button connects through the connection flow.
#include <QToolBar>

class QComboBox;
class QLineEdit;

namespace tarnwick {

class TConnectStores;
class TMainWindowLogic;

class TAddressBar final : public QToolBar {
    Q_OBJECT
public:
    TAddressBar(TMainWindowLogic& logic, TConnectStores& stores, QWidget* parent);

    QComboBox* HostBox() const { return host_; }
    QLineEdit* PortEdit() const { return port_; }
    QLineEdit* UserEdit() const { return user_; }
    QLineEdit* PasswordEdit() const { return password_; }

    void ClearBoxes(); // host, user and password; the port keeps its text
    void RefillHosts();

private:
    void Connect();
    void FillFromFavorite(int index);

    TMainWindowLogic& logic_;
    TConnectStores& stores_;
    QComboBox* host_;
    QLineEdit* port_;
    QLineEdit* user_;
    QLineEdit* password_;
};

} // namespace tarnwick
