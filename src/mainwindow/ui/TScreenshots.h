#pragma once
// The screenshot command: renders the main window disconnected, connected with a listing (a
// real server given by URL, or a made-up listing), and during a transfer, to PNG files.
#include <QObject>
#include <QString>
#include <cstdint>

namespace tarnwick {

class TScreenshotPrompts;
class TfmTarnwickMain;

class TScreenshots final : public QObject {
    Q_OBJECT
public:
    // prompts: what the window was given to answer its questions while the pictures are taken.
    TScreenshots(TfmTarnwickMain& window, TScreenshotPrompts& prompts, const QString& folder,
                 const QString& url, QObject* parent = nullptr);
    void Start();

signals:
    void finished(bool ok);

private:
    bool Grab(const QString& name);
    void Connected();
    void Transfer();
    void ShowSyntheticListing();

    TfmTarnwickMain& window_;
    QString folder_;
    QString url_;
    int waited_ = 0;
    int64_t clock_ = 0; // the transfer display's clock while the made-up transfer runs
    bool ok_ = true;
};

} // namespace tarnwick
