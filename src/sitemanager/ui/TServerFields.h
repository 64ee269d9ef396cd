#pragma once
// The login boxes the site manager and the favourites dialog both show: name, address, port,
// user with "匿名", password and its type, the local folder with its chooser, the display mode
// with the remote path and the view, the proxy with its link and the "解析URL" link. Each dialog
// lays them out its own way; what they do is the same in both, so it lives here.
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tarnwick {

struct TSiteDialogHooks;

struct TServerFields {
    QLabel* Created = nullptr;
    QLineEdit* Name = nullptr;
    QLineEdit* Address = nullptr;
    QLineEdit* Port = nullptr;
    QLineEdit* User = nullptr;
    QCheckBox* Anonymous = nullptr;
    QLineEdit* Password = nullptr;
    QComboBox* PasswordType = nullptr;
    QLineEdit* LocalPath = nullptr;
    QPushButton* Browse = nullptr;
    QComboBox* DisplayMode = nullptr;
    QLineEdit* RemotePath = nullptr;
    QComboBox* View = nullptr; // filled by the dialog: its first item says "none"
    QComboBox* Proxy = nullptr;
    QLabel* ProxyLink = nullptr;
    QLabel* UrlLink = nullptr;

    // Makes every box with its object name, length limit, validator and texts.
    void Create();

    // "匿名" ticked: the anonymous login goes into user and password; unticked: both are emptied.
    void SetAnonymousLogin(bool on, const std::string& anonymousPassword) const;

    // "解析URL": asks for an ftp URL and puts its address, port, user and password into the boxes
    // (the anonymous user ticks "匿名" and gets the anonymous password). The tick is set while
    // *loading is true so the dialog's own handler of the box stays out of it. False when the
    // person cancelled or the URL could not be read (then the hooks have said so).
    bool AskUrl(QWidget* parent, const TSiteDialogHooks& hooks, bool* loading) const;

    // The local folder chooser, starting at the folder in the box when it exists.
    void ChooseLocalFolder(QWidget* parent) const;

    // The proxy combo: "无代理", then the hooks' proxies; select is the id to keep chosen.
    void FillProxies(const TSiteDialogHooks& hooks, int32_t select) const;
};

// A red star after a box: the field must be filled.
QLabel* RequiredStar();

// Widgets side by side in a row without margins; the first one takes the stretch given.
QWidget* FieldRow(std::initializer_list<QWidget*> widgets, int stretchFirst = 1);

} // namespace tarnwick
