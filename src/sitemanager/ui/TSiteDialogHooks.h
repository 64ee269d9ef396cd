#pragma once
// What the site manager and the favourites dialog ask of the window that opens them: connecting
// through its connection flow, which site is connected, the proxy settings, and the questions
// they put to people (tests answer those without dialogs).
#include "common/Modes.h"
#include <QMessageBox>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace tarnwick {

struct TSiteDialogHooks {
    // Connects a stored site (Site) or a favourite (Favorite); true when the connect started.
    std::function<bool(int32_t id, TSiteType siteType)> Connect;
    // (CurrentSiteID, CurrentSiteType) of the window's session; (-1, None) when none.
    std::function<std::pair<int32_t, TSiteType>()> Connected;
    // The proxy list as (id, name); the options dialog's proxy page when the user asks for it.
    std::function<std::vector<std::pair<int32_t, std::string>>()> Proxies;
    std::function<void()> EditProxies;
    std::string AnonymousPassword = "anonymous@example.com";
    int32_t LastSiteId = -1;

    // Questions: empty members use message boxes.
    std::function<QMessageBox::StandardButton(const QString& caption, const QString& text,
                                              QMessageBox::StandardButtons buttons)>
        Ask;
    std::function<QString(const QString& title, const QString& prompt, bool& ok)> AskText;
    std::function<QString(const QString& title, bool save)> AskFile; // "" when cancelled

    QMessageBox::StandardButton Question(QWidget* parent, const QString& caption, const QString& text,
                                         QMessageBox::StandardButtons buttons) const;
    void Notice(QWidget* parent, const QString& caption, const QString& text, bool error = false) const;
    QString Text(QWidget* parent, const QString& title, const QString& prompt, bool& ok) const;
};

// The ftp URL of "解析URL" taken apart: address, port, user and password.
struct TParsedSiteUrl {
    std::string Host, User, Password;
    int32_t Port = 21;
};
bool ParseSiteUrl(const QString& text, TParsedSiteUrl& out);

} // namespace tarnwick
