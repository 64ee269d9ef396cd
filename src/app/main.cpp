// The program start: the stores open in their fixed order (with the configuration), then the
// interactive session is created on the Qt main-thread hand-over and the main window wires every
// one of its events. Exit order: the window (it stops the session and writes the configuration),
// the session, the hand-over, and the stores last. An ftp:// address on the command line (how
// the desktop passes a clicked link) is connected to once the window is up, as a temporary
// connection.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <exception>
#include <string_view>

#include "app/LaunchUrl.h"
#include "common/ResourceFiles.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/connection/TStoreConnectStores.h"
#include "mainwindow/ui/QtMainThread.h"
#include "store/TStores.h"
#include "window/TScreenshotPrompts.h"
#include "window/TScreenshots.h"
#include "window/TfmTarnwickMain.h"

using namespace tarnwick;

namespace {

// --help and --version are answered before the application object is made: they need no display.
bool AsksForHelpOrVersion(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--")
            break;
        if (a == "-h" || a == "-?" || a == "--help" || a == "--help-all" || a == "-v" || a == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption shots(QStringLiteral("screenshot"),
                             QStringLiteral("Render the main window to PNG files in DIR."),
                             QStringLiteral("DIR"));
    QCommandLineOption shotUrl(
        QStringLiteral("screenshot-url"),
        QStringLiteral("Connect to this ftp://, ftps:// or ftpes:// address for the screenshots."),
        QStringLiteral("URL"));
    parser.addOption(shots);
    parser.addOption(shotUrl);
    parser.addPositionalArgument(QStringLiteral("url"),
                                 QStringLiteral("An ftp://, ftps:// or ftpes:// address to connect to."),
                                 QStringLiteral("[ftp://[user[:password]@]host[:port][/path]]"));
    if (AsksForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
        QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION_TEXT));
        parser.process(core); // prints and ends the program
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN); // a send to a closed peer must not end the program
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
    // Closing to the tray hides the only window; the program ends only through the exit order.
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop entry's name ties the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    QIcon icon = QIcon::fromTheme(QStringLiteral("tarnwick"));
    if (icon.isNull())
        icon = QIcon(QString::fromStdString(ResourceFile("tarnwick.png")));
    QApplication::setWindowIcon(icon);
    // The interface is Chinese whatever the locale: the toolkit's own buttons and dialogs ("OK",
    // "Cancel", the file dialogs) follow it through Qt's translations, when they are installed.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    parser.process(app);
    const QStringList positional = parser.positionalArguments();

    int rc = 0;
    {
        TStores* stores = nullptr;
        try {
            stores = &OpenAllStores();
        } catch (const std::exception& e) {
            QMessageBox::critical(nullptr, QStringLiteral("提示"),
                                  QStringLiteral("无法打开数据库: ") + QString::fromLocal8Bit(e.what()));
            return 1;
        }
        QtMainThread mainThread;
        TQFtpClient session(mainThread);
        TStoreConnectStores connectStores(*stores);
        TScreenshotPrompts shotPrompts; // the screenshot command asks nobody
        TfmTarnwickMain window(session, *stores, connectStores, parser.isSet(shots) ? &shotPrompts : nullptr);
        QObject::connect(&window, &TfmTarnwickMain::shutDownDone, &app, &QCoreApplication::quit);

        std::unique_ptr<TScreenshots> screenshots;
        if (parser.isSet(shots)) {
            window.resize(1280, 800);
            screenshots = std::make_unique<TScreenshots>(window, shotPrompts, parser.value(shots),
                                                         parser.value(shotUrl));
            QObject::connect(screenshots.get(), &TScreenshots::finished, &app, [&window, &rc](bool ok) {
                rc = ok ? 0 : 1;
                window.Logic().RequestQuit();
                window.Logic().Options().IsExitTipUser = false;
                window.close();
            });
            screenshots->Start();
        }
        window.show();
        if (!screenshots && !positional.isEmpty()) {
            TTemporaryConnect target;
            if (TemporaryConnectFromUrl(positional.front().toStdString(),
                                        window.Logic().Flow().AnonymousLogin().Password, target)) {
                QTimer::singleShot(0, &window,
                                   [&window, target] { window.Logic().Flow().ConnectTemporary(target); });
            } else {
                QTimer::singleShot(0, &window, [&window] {
                    QMessageBox::warning(&window, QStringLiteral("提示"),
                                         QStringLiteral("命令行中的地址不是有效的 FTP 地址。"));
                });
            }
        }
        const int loop = app.exec();
        if (!screenshots)
            rc = loop;
    }
    CloseAllStores();
    return rc;
}
