// The login-password wizard and the clipboard window, offscreen and without a server: the wizard
// holds each page until its boxes pass and hands the passwords over only on "完成"; the clipboard
// window lists only well-formed remote lines and picks the first present page. Screenshots of
// both are written beside the test binary.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "Screenshot.h"
#include "mainwindow/fileops/ui/TfmChangePassword.h"
#include "mainwindow/fileops/ui/TfmViewClipboard.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {
namespace {

// The wizard is given a callback that records each old/new pair it hands over, so the size and
// contents of sent show exactly when and what it delivered; sent is captured by reference and
// outlives the wizard in this scope.
TEST(FileOpsDialogs, PasswordWizardWalksItsPages) {
    std::vector<std::pair<std::string, std::string>> sent;
    TfmChangePassword wizard([&](const std::string& o, const std::string& n) { sent.emplace_back(o, n); });
    wizard.show();
    EXPECT_EQ(wizard.OldBox()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(wizard.NewBox()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(wizard.ConfirmBox()->echoMode(), QLineEdit::Password);
    // On the first page there is nowhere to go back to, so the back button starts hidden.
    EXPECT_FALSE(wizard.BackButton()->isVisible());

    // With the old-password box empty, Next must stay on page 1 and explain why in the balloon
    // hint instead of advancing.
    wizard.Next(); // nothing typed
    EXPECT_EQ(wizard.Page(), 1);
    EXPECT_EQ(wizard.Balloon()->Text(), QStringLiteral("请输入原登录密码"));
    // The screenshot is taken while the balloon hint is still showing, so the picture includes it.
    test::KeepScreenshot(&wizard, QStringLiteral("fileops-change-password.png"));

    wizard.OldBox()->setText(QStringLiteral("old-pw"));
    wizard.Next();
    ASSERT_EQ(wizard.Page(), 2);
    EXPECT_TRUE(wizard.BackButton()->isVisible());
    wizard.NewBox()->setText(QStringLiteral("new-pw"));
    // The confirmation differs from the new password only in the case of one letter, so this step
    // checks that the comparison is case-sensitive.
    wizard.ConfirmBox()->setText(QStringLiteral("new-pW"));
    wizard.Next();
    EXPECT_EQ(wizard.Page(), 2);
    EXPECT_EQ(wizard.Balloon()->Text(), QStringLiteral("原新密码与确认密码不同,请重新输入"));
    // Offscreen, no widget may receive focus at all, so the check accepts either the new-password
    // box holding focus or no focused widget anywhere.
    EXPECT_TRUE(wizard.NewBox()->hasFocus() || !QApplication::focusWidget());

    wizard.ConfirmBox()->setText(QStringLiteral("new-pw"));
    wizard.Next();
    ASSERT_EQ(wizard.Page(), 3);
    // On the last page the next button's caption turns into the finishing word.
    EXPECT_EQ(wizard.NextButton()->text(), QStringLiteral("完成"));
    // Going back from page 3 must not deliver anything: the callback fires only when Next is
    // pressed on the finishing page.
    wizard.Back();
    EXPECT_EQ(wizard.Page(), 2);
    EXPECT_TRUE(sent.empty());
    // The boxes still hold matching text, so this Next returns to page 3 and the one after it
    // finishes.
    wizard.Next();
    wizard.Next(); // "完成"
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::pair<std::string, std::string>{"old-pw", "new-pw"}));
    // Finishing hides the wizard as well as delivering the pair.
    EXPECT_FALSE(wizard.isVisible());
}

TEST(FileOpsDialogs, ClipboardWindowShowsOnlyWellFormedRemoteLines) {
    // The same MIME name is stored in the data and passed to the window, which reads the remote
    // lines only from that format.
    const QString mime = QStringLiteral("application/x-tarnwick-remote-file");
    QMimeData data;
    // Five CRLF-separated lines, each a digit followed by a path; the test expects two to be
    // listed and three refused: the one starting with 2, the one whose path has no leading slash,
    // and the one carrying an escape sequence.
    data.setData(mime,
                 QByteArray("0/pub/a.txt\r\n1/pub/docs\r\n2/pub/odd\r\n0relative.txt\r\n0/pub/b\x1b[2J\r\n"));
    // Text and an image are added as well, so the window builds three pages.
    data.setText(QStringLiteral("plain text"));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    data.setImageData(picture);

    std::vector<std::string> uploaded;
    TfmViewClipboard::Uploader uploader;
    // The callback keeps only the file list; the second list is ignored here.
    uploader.Upload = [&](const std::vector<std::string>& files, const std::vector<std::string>&) {
        uploaded = files;
    };
    TfmViewClipboard window(&data, mime, uploader);
    window.show();
    ASSERT_EQ(window.Pages()->count(), 3);
    EXPECT_EQ(window.Pages()->tabText(0), QStringLiteral("FTP文件"));
    EXPECT_EQ(window.Pages()->tabText(1), QStringLiteral("本地图片"));
    EXPECT_EQ(window.Pages()->tabText(2), QStringLiteral("本地文本"));
    // The first present page, the remote one, is selected, and the upload button's caption follows
    // the title of the current page.
    EXPECT_EQ(window.Pages()->currentIndex(), 0);
    EXPECT_EQ(window.UploadButton()->text(), QStringLiteral("上传 FTP文件"));
    auto* list = qobject_cast<QTreeWidget*>(window.Pages()->widget(0));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("/pub/a.txt"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("/pub/docs"));
    // Each of the three rejected lines is counted rather than silently dropped.
    EXPECT_EQ(window.RefusedLines(), 3);
    test::KeepScreenshot(&window, QStringLiteral("fileops-view-clipboard.png"));

    // A name with a separator is refused; the picture is never written outside the folder.
    window.Pages()->setCurrentIndex(2);
    EXPECT_EQ(window.UploadButton()->text(), QStringLiteral("上传 本地文本"));
    // AskName is replaced so that no dialog blocks the test; the returned name climbs out of the
    // folder with "../".
    window.AskName = [](const QString&, const QString&) { return QStringLiteral("../escape.txt"); };
    window.UploadButton()->click();
    EXPECT_TRUE(uploaded.empty());
    // A refused name leaves the window open, so the user can try again.
    EXPECT_TRUE(window.isVisible());
    // On the remote page the button only closes the window.
    window.Pages()->setCurrentIndex(0);
    window.UploadButton()->click();
    EXPECT_TRUE(uploaded.empty());
    EXPECT_FALSE(window.isVisible());
}

TEST(FileOpsDialogs, ClipboardTextBecomesAFileInTheTemporaryFolder) {
    QMimeData data;
    // Non-ASCII characters, a newline and a leading space check that the file holds the text byte
    // for byte as UTF-8.
    data.setText(QStringLiteral("第一行\n second"));
    // The process id in the folder name keeps concurrent runs apart.
    const QString folder =
        QDir::temp().filePath(QStringLiteral("tarnwick-clip-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(folder);
    std::vector<std::string> uploaded;
    TfmViewClipboard::Uploader uploader;
    uploader.Upload = [&](const std::vector<std::string>& files, const std::vector<std::string>&) {
        uploaded = files;
    };
    // TempFolder decides where the clipboard text is written before it is handed to Upload.
    uploader.TempFolder = [&] { return folder.toStdString(); };
    TfmViewClipboard window(&data, QStringLiteral("application/x-tarnwick-remote-file"), uploader);
    QString suggested;
    // The second argument is the suggested name, captured here for the check below; the returned
    // name is used as given.
    window.AskName = [&](const QString&, const QString& s) {
        suggested = s;
        return QStringLiteral("note.txt");
    };
    // With only text on the clipboard there is a single page, so clicking upload acts on the text.
    ASSERT_EQ(window.Pages()->count(), 1);
    window.UploadButton()->click();
    EXPECT_TRUE(suggested.startsWith(QStringLiteral("clipboard_")) &&
                suggested.endsWith(QStringLiteral(".txt")));
    ASSERT_EQ(uploaded.size(), 1u);
    // The uploaded path is the temporary folder joined with the name that AskName returned.
    EXPECT_EQ(uploaded[0], QDir(folder).filePath(QStringLiteral("note.txt")).toStdString());
    QFile f(QString::fromStdString(uploaded[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("第一行\n second"));
    f.close();
    // The folder is removed by hand because the test created it outside any fixture.
    QDir(folder).removeRecursively();
}

} // namespace
} // namespace tarnwick
