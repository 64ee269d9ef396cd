/*
 * Shows a snapshot of the clipboard in tabs and uploads the content of the shown tab through
 * callbacks the caller supplies. The constructor reads remote entries from the program's own
 * format, local files and folders from local URLs, then an image and a text, adding one tab per
 * non-empty kind in that order. UploadShown picks the action by the current tab's caption.
 * Pictures and text go through UploadSaved, which asks for a name, writes the content into the
 * folder from TempFolder and uploads that single file. Each Uploader callback is checked before
 * use, so any of them may be left empty.
 */
#include "mainwindow/fileops/ui/TfmViewClipboard.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "client/TFileOperations.h"

namespace tarnwick {

// The time pattern uses hyphens and a dot, with no colons or slashes, and carries milliseconds, so
// saves made within the same second still get different names.
QString ClipboardFileName(const QDateTime& now, const QString& suffix) {
    return QStringLiteral("clipboard_") + now.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss.zzz")) + suffix;
}

namespace {
// A flat list: no root decoration, the first column takes the spare width and the last column
// keeps its own size.
QTreeWidget* EntryList(QWidget* parent, const QStringList& headers) {
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(headers);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    return list;
}
} // namespace

TfmViewClipboard::TfmViewClipboard(const QMimeData* clipboard, const QString& remoteMime, Uploader uploader,
                                   QWidget* parent)
    : QDialog(parent), uploader_(std::move(uploader)) {
    setWindowTitle(QStringLiteral("剪贴板内容"));
    resize(560, 380);
    // A cancelled input box returns "", the same as an empty entry, which UploadSaved treats as
    // stop.
    AskName = [this](const QString& prompt, const QString& suggested) {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("新文件名"), prompt,
                                                   QLineEdit::Normal, suggested, &ok);
        return ok ? name : QString();
    };
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    layout->addWidget(pages_);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);

    // Any program can fill the clipboard: only well-formed remote lines are listed.
    if (clipboard && clipboard->hasFormat(remoteMime))
        remote_ = DecodeRemoteClipboard(clipboard->data(remoteMime).toStdString(), &refused_);
    if (!remote_.empty()) {
        auto* list = EntryList(pages_, {QStringLiteral("路径")});
        for (const TClipboardEntry& e : remote_) {
            auto* item = new QTreeWidgetItem(list, {QString::fromStdString(e.Path)});
            item->setIcon(0, e.Folder ? folderIcon : fileIcon);
        }
        pages_->addTab(list, QStringLiteral("FTP文件"));
    }
    if (clipboard && clipboard->hasUrls()) {
        for (const QUrl& url : clipboard->urls()) {
            // Non-local URLs are skipped, as are local paths that are neither a directory nor a
            // regular file, such as ones that no longer exist.
            if (!url.isLocalFile())
                continue;
            const QFileInfo info(url.toLocalFile());
            if (info.isDir())
                localFolders_.push_back(info.absoluteFilePath().toStdString());
            else if (info.isFile())
                localFiles_.push_back(info.absoluteFilePath().toStdString());
        }
        if (!localFolders_.empty() || !localFiles_.empty()) {
            auto* list = EntryList(pages_, {QStringLiteral("名称"), QStringLiteral("大小")});
            // Folder rows get no size column; only file rows show QFileInfo::size in bytes.
            for (const std::string& f : localFolders_)
                new QTreeWidgetItem(list, {QString::fromStdString(f)});
            for (const std::string& f : localFiles_) {
                auto* item =
                    new QTreeWidgetItem(list, {QString::fromStdString(f),
                                               QString::number(QFileInfo(QString::fromStdString(f)).size())});
                item->setIcon(0, fileIcon);
            }
            // Rows 0 to folders-1 are the folders because they were inserted first: with 2 folders
            // and 3 files, rows 0 and 1 get the folder icon.
            for (int i = 0; i < static_cast<int>(localFolders_.size()); ++i)
                list->topLevelItem(i)->setIcon(0, folderIcon);
            pages_->addTab(list, QStringLiteral("本地文件"));
        }
    }
    if (clipboard && clipboard->hasImage())
        image_ = qvariant_cast<QImage>(clipboard->imageData());
    if (!image_.isNull()) {
        auto* area = new QScrollArea(pages_);
        auto* label = new QLabel(area);
        label->setPixmap(QPixmap::fromImage(image_));
        area->setWidget(label);
        pages_->addTab(area, QStringLiteral("本地图片"));
    }
    if (clipboard && clipboard->hasText())
        text_ = clipboard->text();
    if (!text_.isEmpty()) {
        auto* view = new QPlainTextEdit(text_, pages_);
        view->setReadOnly(true);
        pages_->addTab(view, QStringLiteral("本地文本"));
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    upload_ = new QPushButton(this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(upload_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Labels the upload button with the current tab's caption. With no tabs, currentIndex is -1,
    // tabText returns an empty string and the button is disabled.
    const auto caption = [this] {
        upload_->setText(QStringLiteral("上传 ") + pages_->tabText(pages_->currentIndex()));
        upload_->setEnabled(pages_->count() > 0);
    };
    connect(pages_, &QTabWidget::currentChanged, this, caption);
    // The tabs were added before the signal was connected, so the first label is set by this call.
    caption();
    pages_->setCurrentIndex(0);
    connect(upload_, &QPushButton::clicked, this, [this] { UploadShown(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmViewClipboard::UploadShown() {
    const QString page = pages_->tabText(pages_->currentIndex());
    // Nothing is sent from the remote page; the window only closes as accepted.
    if (page == QStringLiteral("FTP文件")) {
        accept();
        return;
    }
    if (page == QStringLiteral("本地文件")) {
        if (uploader_.Upload)
            uploader_.Upload(localFiles_, localFolders_);
        // The window closes as accepted even when no Upload callback is set.
        accept();
    } else if (page == QStringLiteral("本地图片")) {
        UploadSaved(QStringLiteral("请输入新图片名"), QStringLiteral(".bmp"),
                    [this](const QString& path) { return image_.save(path, "BMP"); });
    } else if (page == QStringLiteral("本地文本")) {
        UploadSaved(
            QStringLiteral("请输入新文本文件名"), QStringLiteral(".txt"), [this](const QString& path) {
                QSaveFile out(path);
                const QByteArray bytes = text_.toUtf8();
                // Success needs the open, a complete write and the commit; without a commit,
                // QSaveFile leaves no partial file at path.
                return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
            });
    } else if (uploader_.Info) {
        uploader_.Info("剪贴版格式无效，请重新复制。");
    }
}

void TfmViewClipboard::UploadSaved(const QString& prompt, const QString& suffix,
                                   const std::function<bool(const QString&)>& save) {
    // Trimming makes an answer of only spaces stop like a cancel; the window stays open.
    const QString name = AskName(prompt, ClipboardFileName(QDateTime::currentDateTime(), suffix)).trimmed();
    if (name.isEmpty())
        return;
    // The name becomes a file in the temporary folder and then a remote name: one plain name only.
    const std::string refused = CheckNewName(name.toStdString());
    // A refused name is reported, nothing is written and the window stays open.
    if (!refused.empty()) {
        if (uploader_.Info)
            uploader_.Info(refused);
        return;
    }
    // A missing TempFolder callback is treated the same as one that returns "".
    const std::string folder = uploader_.TempFolder ? uploader_.TempFolder() : std::string();
    const QString path = QDir(QString::fromStdString(folder)).filePath(name);
    // Because of short-circuit order, save never runs against a path built from an empty folder. A
    // failed save is reported with the intended path, and the window stays open.
    if (folder.empty() || !save(path)) {
        if (uploader_.Info)
            uploader_.Info("无法写入文件 " + path.toStdString());
        return;
    }
    // Exactly one file and no folders are sent. The window then closes as accepted even if Upload
    // is unset.
    if (uploader_.Upload)
        uploader_.Upload({path.toStdString()}, {});
    accept();
}

} // namespace tarnwick
