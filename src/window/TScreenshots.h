#pragma once
// The screenshot command: renders the main window disconnected and connected with a listing of a
// real server given by URL, or, without one, with a made-up site and a made-up transfer, whose
// files are named "-sample".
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
    bool sample_ = false; // the window shows the made-up site
};

} // namespace tarnwick
