/*
 * The address bar is a toolbar with an editable host combo box (filled with the favourites'
 * addresses), port, user and password boxes, an anonymous link and a connect button. The connect
 * button, or Enter in any box, passes the four texts unchanged to the logic's quick connect.
 * Choosing a favourite in the combo box copies its fields into the boxes. RefillHosts rebuilds the
 * list from the stores while keeping whatever is typed.
 */
#include "mainwindow/ui/TAddressBar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/FtpUrl.h"
#include "client/TConnectStores.h"
#include "mainwindow/TMainWindowLogic.h"

namespace tarnwick {

TAddressBar::TAddressBar(TMainWindowLogic& logic, TConnectStores& stores, QWidget* parent)
    : QToolBar(QStringLiteral("地址栏"), parent), logic_(logic), stores_(stores) {
    setObjectName(QStringLiteral("addressBar"));
    host_ = new QComboBox(this);
    host_->setObjectName(QStringLiteral("hostBox"));
    host_->setEditable(true);
    // Typed hosts are not added to the list; its items come only from RefillHosts.
    host_->setInsertPolicy(QComboBox::NoInsert);
    host_->setMinimumWidth(220);
    host_->lineEdit()->setPlaceholderText(QStringLiteral("输入服务器IP地址或域名"));
    // The port box starts with 21 and ClearBoxes leaves it unchanged.
    port_ = new QLineEdit(QStringLiteral("21"), this);
    port_->setObjectName(QStringLiteral("portEdit"));
    port_->setMaximumWidth(60);
    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("userEdit"));
    user_->setMaximumWidth(120);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("passwordEdit"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaximumWidth(120);
    auto* anonymous = new QLabel(QStringLiteral("<a href=\"#\">匿名</a>"), this);
    anonymous->setCursor(Qt::PointingHandCursor);
    auto* connectButton = new QPushButton(QStringLiteral("连接"), this);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    addWidget(new QLabel(QStringLiteral(" 地址: "), this));
    addWidget(host_);
    addWidget(new QLabel(QStringLiteral(" 端口: "), this));
    addWidget(port_);
    addWidget(new QLabel(QStringLiteral(" 用户: "), this));
    addWidget(user_);
    addWidget(new QLabel(QStringLiteral(" 密码: "), this));
    addWidget(password_);
    addWidget(anonymous);
    addWidget(connectButton);
    connect(connectButton, &QPushButton::clicked, this, [this] { Connect(); });
    for (QLineEdit* edit : {host_->lineEdit(), port_, user_, password_})
        connect(edit, &QLineEdit::returnPressed, this, [this] { Connect(); });
    // activated fires only when the user picks an item, so rebuilding the list does not overwrite
    // the boxes.
    connect(host_, &QComboBox::activated, this, [this](int index) { FillFromFavorite(index); });
    connect(anonymous, &QLabel::linkActivated, this, [this] {
        user_->setText(QStringLiteral("anonymous"));
        // The anonymous link fills in the user name and takes the password from the
        // AnonymousUseEmail option.
        password_->setText(QString::fromStdString(logic_.Options().AnonymousUseEmail));
    });
}

void TAddressBar::Connect() {
    const TAddressBarInput input{host_->currentText().toStdString(), port_->text().toStdString(),
                                 user_->text().toStdString(), password_->text().toStdString()};
    logic_.Flow().QuickConnect(input);
}

void TAddressBar::FillFromFavorite(int index) {
    // Each item's data is the favourite id stored by RefillHosts. If the store has no favourite
    // with that id, the boxes stay as they are.
    const int id = host_->itemData(index).toInt();
    if (auto favorite = stores_.GetFavorite(id)) {
        host_->setEditText(QString::fromStdString(favorite->ServerAddr));
        port_->setText(QString::number(favorite->Port));
        user_->setText(QString::fromStdString(favorite->UserName));
        password_->setText(QString::fromStdString(favorite->Password));
    }
}

void TAddressBar::ClearBoxes() {
    host_->setEditText(QString());
    user_->clear();
    password_->clear();
}

void TAddressBar::RefillHosts() {
    // clear() also empties the editable text, so the text is saved first and put back afterwards.
    const QString text = host_->currentText();
    host_->clear();
    for (const auto& [id, address] : stores_.FavoriteHosts()) {
        const auto favorite = stores_.GetFavorite(id);
        // The item text is built with AddressText from the favourite's user, address and port. If
        // the favourite cannot be found, the bare address is used.
        host_->addItem(QString::fromStdString(
                           favorite ? AddressText(favorite->UserName, address, favorite->Port) : address),
                       id);
    }
    host_->setEditText(text);
}

} // namespace tarnwick
