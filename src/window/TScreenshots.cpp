/*
 * Drives the main window through a fixed series of pictures, with each step scheduled on timers so
 * the window can repaint before it is grabbed. Start saves the disconnected view, then either
 * connects to the URL and polls for the first listing, or feeds in a made-up site and listing.
 * Connected saves the listing; only for the made-up site, Transfer then fakes a transfer and saves
 * it too. ok_ collects every save result, and finished reports it once, at the last step.
 */
#include "window/TScreenshots.h"

#include <QDir>
#include <QHeaderView>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>

#include "client/FtpUrl.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "window/TScreenshotPrompts.h"
#include "window/TfmTarnwickMain.h"

namespace tarnwick {

TScreenshots::TScreenshots(TfmTarnwickMain& window, TScreenshotPrompts& prompts, const QString& folder,
                           const QString& url, QObject* parent)
    : QObject(parent), window_(window), folder_(folder), url_(url) {
    prompts.Shown = &window.DialogPrompts(); // balloons and notices show in the pictures
}

bool TScreenshots::Grab(const QString& name) {
    const QString path = QDir(folder_).filePath(name);
    const bool ok = window_.grab().save(path, "PNG");
    QTextStream(stdout) << (ok ? "saved " : "FAILED ") << path << Qt::endl;
    // Once any picture fails, ok_ stays false, so finished reports failure even when later saves
    // succeed.
    ok_ = ok_ && ok;
    return ok;
}

void TScreenshots::Start() {
    QDir().mkpath(folder_);
    // The 400 ms delay gives the window time to show and lay out before the first picture.
    QTimer::singleShot(400, this, [this] {
        Grab(QStringLiteral("01-disconnected.png"));
        TMainWindowLogic& logic = window_.Logic();
        TFtpUrl url;
        if (!url_.isEmpty() && ParseFtpUrl(url_.toStdString(), url)) {
            TTemporaryConnect target;
            target.Host = url.Host;
            target.Port = url.Port;
            target.User = url.User;
            target.Password = url.Password;
            target.RemotePath = url.Path;
            // The connection's default security mode is replaced only when the URL names one.
            if (url.SecurityMode != TSecurityMode::None)
                target.SecurityMode = url.SecurityMode;
            logic.Flow().ConnectTemporary(target);
            // Wait for the first listing (at most 20 s).
            auto* poll = new QTimer(this);
            connect(poll, &QTimer::timeout, this, [this, poll] {
                TRemoteNode* root = window_.Logic().View().TreeView().Root();
                // The poll runs every 200 ms, and waited_ passes 100 on the 101st tick, so the
                // wait ends after about 20 s. On timeout the made-up listing is shown instead;
                // Connected runs in either case.
                if ((root && !root->Children.empty()) || ++waited_ > 100) {
                    poll->stop();
                    if (!root || root->Children.empty())
                        ShowSyntheticListing();
                    QTimer::singleShot(300, this, [this] { Connected(); });
                }
            });
            poll->start(200);
        } else {
            ShowSyntheticListing();
            QTimer::singleShot(300, this, [this] { Connected(); });
        }
    });
}

void TScreenshots::ShowSyntheticListing() {
    sample_ = true;
    TMainWindowLogic& logic = window_.Logic();
    TQFtpClient& session = logic.Session();
    // The made-up connection is staged only when no site is current. If a real connection is up
    // but listed nothing in time, it is kept and only the listings are injected.
    if (logic.State().CurrentSiteType == TSiteType::None) {
        TQFtpSettings settings = session.Settings();
        settings.Host = "127.0.0.1";
        settings.Port = 21;
        session.SetSettings(std::move(settings));
        logic.State().SampleSystemType = "UNIX Type: L8";
        logic.State().SiteDisplayName = "示例站点";
        logic.State().CurrentSiteType = TSiteType::Url;
        // The connect and login callbacks are driven by hand with a scripted log, so the window
        // reaches its connected state as it would for a real server.
        session.OnConnecting(session);
        logic.Flow().OnConnect(true);
        session.OnLog(session, "< 220 演示服务器已就绪");
        session.OnLog(session, "> USER demo");
        session.OnLog(session, "< 331 Password required for demo");
        session.OnLog(session, "> PASS secret");
        session.OnLog(session, "< 230 User demo logged in");
        logic.Flow().OnLogin(true);
    }
    const std::string today = "Jun  1 09:30";
    logic.View().OnListReceived({"drwxr-xr-x 2 ftp ftp 4096 Jan  5  2009 pub",
                                 "drwxr-xr-x 2 ftp ftp 4096 Mar 14  2021 文档",
                                 "drwxr-xr-x 2 ftp ftp 4096 Oct  2  2023 incoming",
                                 "-rw-r--r-- 1 ftp ftp 120 Mar 14  2021 read me.txt",
                                 "-rw-r--r-- 1 ftp ftp 3145728 Nov 30  2023 报告2023.pdf",
                                 "-rw-r--r-- 1 ftp ftp 734003200 Feb 11  2024 ubuntu.iso",
                                 "-rw-r--r-- 1 ftp ftp 5012 Jan 20  2024 index.html"},
                                "/");
    // The second listing fills /pub, which Connected then expands in the tree.
    logic.View().OnListReceived({"-rw-r--r-- 1 ftp ftp 10485760 Apr  1  2022 data.bin",
                                 "-rw-r--r-- 1 ftp ftp 2048 Apr  2  2022 说明.txt"},
                                "/pub");
}

void TScreenshots::Connected() {
    if (TRemoteNode* pub = window_.Logic().View().TreeView().FindNode("/pub"))
        window_.TreeView()->SetNodeExpanded(pub, true);
    // Made-up content is named as such; a real server's pictures show only what happened.
    Grab(sample_ ? QStringLiteral("02-connected-sample.png") : QStringLiteral("02-connected.png"));
    if (sample_) {
        Transfer();
        return;
    }
    emit finished(ok_);
}

void TScreenshots::Transfer() {
    TMainWindowLogic& logic = window_.Logic();
    TQFtpClient& session = logic.Session();
    clock_ = 0;
    // The transfer display reads clock_ instead of real time. The clock steps from 0 to 3000 while
    // 4718592 of 10485760 bytes are reported done, so SpeedTick computes the same speed on every
    // run.
    logic.Transfer().Clock = [this] { return clock_; };
    const std::string remote = "/pub/data.bin";
    session.OnTransferStart(session, remote, true, 2, "/tmp/data.bin", 10485760, 1048576);
    session.OnTransferProgress(session, 2, 4718592);
    clock_ = 3000;
    logic.SpeedTick();
    QTimer::singleShot(300, this, [this] {
        Grab(QStringLiteral("03-transfer-sample.png"));
        emit finished(ok_);
    });
}

} // namespace tarnwick
