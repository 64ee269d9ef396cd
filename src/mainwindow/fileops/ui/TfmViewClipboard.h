#pragma once
// What the clipboard holds, one page per kind: remote entries copied in this program, local files
// and folders, a picture, a text. The first present kind is shown. The upload button sends the
// shown local content to the remote folder the window was opened for; on the remote-entries page
// it only closes the window. The clipboard is read once, when the window opens.
#include <QDialog>
#include <QImage>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "client/FileOpsText.h"

class QMimeData;
class QPushButton;
class QTabWidget;

namespace tarnwick {

class TfmViewClipboard final : public QDialog {
public:
    // upload(files, folders): local paths to send; tempFolder(): a fresh folder for a picture or
    // text saved as a file ("" when none can be made).
    struct Uploader {
        std::function<void(const std::vector<std::string>& files, const std::vector<std::string>& folders)>
            Upload;
        std::function<std::string()> TempFolder;
        std::function<void(const std::string& text)> Info;
    };
    // remoteMime: the program's clipboard format.
    TfmViewClipboard(const QMimeData* clipboard, const QString& remoteMime, Uploader uploader,
                     QWidget* parent = nullptr);

    QTabWidget* Pages() const { return pages_; }
    QPushButton* UploadButton() const { return upload_; }
    const std::vector<TClipboardEntry>& RemoteEntries() const { return remote_; }
    int RefusedLines() const { return refused_; }

    // Asked before a picture or text becomes a file: the file name, "" to stop. Replaceable for
    // tests; the default asks with an input box.
    std::function<QString(const QString& prompt, const QString& suggested)> AskName;

private:
    void UploadShown();
    void UploadSaved(const QString& prompt, const QString& suffix,
                     const std::function<bool(const QString&)>& save);

    Uploader uploader_;
    QTabWidget* pages_;
    QPushButton* upload_;
    std::vector<TClipboardEntry> remote_;
    int refused_ = 0;
    std::vector<std::string> localFiles_, localFolders_;
    QImage image_;
    QString text_;
};

// The suggested file name of a picture or text saved from the clipboard: "clipboard_" + the
// time as "yyyy-MM-dd hh-mm-ss.zzz" + suffix.
QString ClipboardFileName(const QDateTime& now, const QString& suffix);

} // namespace tarnwick
