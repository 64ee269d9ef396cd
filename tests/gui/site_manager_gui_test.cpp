// The site manager and the favourites dialog inside the main window: made through the window's
// commands, edited, stored, reopened and connected to the loopback servers.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "Screenshot.h"
#include "WindowTest.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/connection/TStoreConnectStores.h"
#include "mainwindow/fakes/FakePrompts.h"
#include "mainwindow/ui/QtMainThread.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TMessagePaneView.h"
#include "sitemanager/ui/TfmFavorite.h"
#include "sitemanager/ui/TfmMoveSite.h"
#include "sitemanager/ui/TfmSiteManage.h"
#include "store/TStores.h"
#include "support/TestEnv.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TQBalloonHint.h"
#include "window/TfmTarnwickMain.h"

namespace tarnwick {
namespace {

class SiteManagerGuiTest : public test::WindowTest {
protected:
    SiteManagerGuiTest() : WindowTest("tarnwick-sitemanager-gui-") {}
    std::vector<QString> answers; // the names typed into input boxes, in order
    std::vector<QString> asked;   // every question and notice put

    // Opens a dialog through the window's command; its questions are answered here.
    template <class T> T* Open(const char* id) {
        window->Actions().Get(QString::fromLatin1(id))->trigger();
        T* dialog = window->findChild<T*>();
        if (!dialog)
            return nullptr;
        dialog->Hooks().Ask = [this](const QString&, const QString& text, QMessageBox::StandardButtons) {
            asked.push_back(text);
            return QMessageBox::Yes;
        };
        dialog->Hooks().AskText = [this](const QString&, const QString&, bool& ok) {
            ok = !answers.empty();
            QString a = ok ? answers.front() : QString();
            if (ok)
                answers.erase(answers.begin());
            return a;
        };
        return dialog;
    }
    bool Listed() {
        RemoteTreeModel* model = window->TreeView()->Model();
        const QModelIndex root = model->index(0, 0);
        for (int row = 0; root.isValid() && row < model->rowCount(root); ++row)
            if (model->index(row, 0, root).data().toString() == QStringLiteral("hello.txt"))
                return true;
        return false;
    }
    static void SetText(QWidget* dialog, const char* name, const QString& text) {
        auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->setText(text);
    }
};

TEST_F(SiteManagerGuiTest, AGroupAndATlsSiteWithAProxyAreSavedReopenedAndConnected) {
    TARNWICK_REQUIRE_ENV("VSFTPD_EXPLICIT_PORT");
    TARNWICK_REQUIRE_ENV("SOCKS5_PORT");
    TSetupProxyItem socks;
    socks.ID = 7;
    socks.Name = "本机 SOCKS5";
    socks.Type = 2;
    socks.Host = "127.0.0.1";
    socks.Port = test::EnvPort("SOCKS5_PORT");
    stores->Config->ProxyList.push_back(socks);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QPointer<TfmSiteManage> manager = Open<TfmSiteManage>("site.siteManager");
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->windowTitle(), QStringLiteral("本地站点管理器"));
    manager->SelectNode(manager->Editor().Tree().Root());
    answers = {QStringLiteral("测试组"), QStringLiteral("加密站点")};
    manager->NewGroup();
    manager->NewSite();
    TSiteTreeNode* site = manager->SelectedNode();
    ASSERT_NE(site, nullptr);
    ASSERT_EQ(site->SiteType, TSiteType::Site);
    EXPECT_EQ(site->Parent->Text, "测试组");
    const int32_t siteId = site->SiteID;

    // Nothing filled in: "保存" points at the address, on the first page.
    manager->ShowPage(3);
    EXPECT_FALSE(manager->Save());
    EXPECT_EQ(manager->Balloon()->Text(), QStringLiteral("服务器地址不能为空，可以为域名或IP地址."));
    EXPECT_EQ(manager->PageTabs()->currentIndex(), 0);

    SetText(manager, "edAddress", QString::fromStdString(*test::EnvValue("FTP_HOST")));
    SetText(manager, "edPort", QString::number(test::EnvPort("VSFTPD_EXPLICIT_PORT")));
    SetText(manager, "edUser", QString::fromStdString(*test::EnvValue("FTP_USER")));
    SetText(manager, "edPassword", QString::fromStdString(*test::EnvValue("FTP_PASSWORD")));
    manager->findChild<QRadioButton*>(QStringLiteral("IsAuthTLS"))->setChecked(true);
    auto* proxy = manager->findChild<QComboBox*>(QStringLiteral("cbProxy"));
    proxy->setCurrentIndex(proxy->findData(7));
    ASSERT_EQ(proxy->currentData().toInt(), 7);
    ASSERT_TRUE(manager->Save());
    manager->close();
    ASSERT_TRUE(WaitFor([&] { return manager.isNull(); }));

    // Reopened: the tree and the site's options come back from the file.
    manager = Open<TfmSiteManage>("site.siteManager");
    ASSERT_TRUE(manager);
    const TSiteTreeNode* again = manager->Editor().Tree().FindBySiteID(siteId);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Parent->Text, "测试组");
    manager->SelectNode(again);
    EXPECT_TRUE(manager->findChild<QRadioButton*>(QStringLiteral("IsAuthTLS"))->isChecked());
    EXPECT_EQ(manager->findChild<QComboBox*>(QStringLiteral("cbProxy"))->currentData().toInt(), 7);

    // "登录" connects through the window's flow with the site's own options, and the dialog goes.
    manager->Login();
    ASSERT_TRUE(WaitFor([&] { return Listed(); })) << window->MessagePane()->Text().toStdString();
    EXPECT_TRUE(WaitFor([&] { return manager.isNull(); }));
    EXPECT_EQ(session->Settings().SecurityMode, TSecurityMode::AuthTls);
    EXPECT_EQ(session->Settings().ProxyType, 2);
    EXPECT_EQ(session->Settings().ProxyPort, test::EnvPort("SOCKS5_PORT"));
    EXPECT_EQ(window->Logic().State().CurrentSiteID, siteId);
    EXPECT_EQ(prompts.Certificates.size(), 1u);

    // While connected the site cannot be deleted.
    manager = Open<TfmSiteManage>("site.siteManager");
    ASSERT_TRUE(manager);
    manager->SelectNode(manager->Editor().Tree().FindBySiteID(siteId));
    manager->Delete();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), QStringLiteral("当前站点[加密站点]已经登录，暂时不能删除。"));
    EXPECT_NE(manager->Editor().Tree().FindBySiteID(siteId), nullptr);
    manager->close();
    window->Logic().Flow().Disconnect();
    SiteInfo stored;
    EXPECT_TRUE(WaitFor([&] {
        return stores->Sites->GetSite(siteId, stored, true, true) && stored.Traffic.LoginCount == 1;
    }));
}

TEST_F(SiteManagerGuiTest, AFavouriteShowsItsStatisticsAfterAConnection) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const std::string host = *test::EnvValue("FTP_HOST");
    ASSERT_TRUE(
        window->Logic().Flow().QuickConnect({host, std::to_string(test::EnvPort("PROFTPD_PLAIN_PORT")),
                                             *test::EnvValue("FTP_USER"), *test::EnvValue("FTP_PASSWORD")}));
    ASSERT_TRUE(WaitFor([&] { return Listed(); })) << window->MessagePane()->Text().toStdString();
    window->Logic().Flow().Disconnect();
    ASSERT_TRUE(WaitFor([&] {
        const auto names = stores->Favorites->ListLocalFavoriteNames();
        FavoriteInfo f;
        return names.size() == 1 && stores->Favorites->GetLocalFavorite(names[0].first, f, true) &&
               f.Traffic.LoginCount == 1;
    }));

    QPointer<TfmFavorite> favorites = Open<TfmFavorite>("fav.local");
    ASSERT_TRUE(favorites);
    EXPECT_EQ(favorites->windowTitle(), QStringLiteral("本地收藏夹"));
    ASSERT_EQ(favorites->List()->count(), 1);
    EXPECT_NE(favorites->Figure(0), QStringLiteral("未登录"));
    EXPECT_EQ(favorites->Figure(5), QStringLiteral("1"));                   // logins
    EXPECT_NE(favorites->Figure(1), QString::fromStdString(FormatSize(0))); // commands of the last session
    EXPECT_EQ(favorites->Figure(6), favorites->Figure(1));                  // the first session is the total

    // The TLS choice is remembered and the favourite goes to the site manager with it.
    auto* tls = favorites->TlsChoice();
    tls->setCurrentIndex(tls->findData(3));
    ASSERT_TRUE(favorites->Save());
    FavoriteInfo f;
    ASSERT_TRUE(stores->Favorites->GetLocalFavorite(favorites->ChosenId(), f));
    EXPECT_EQ(f.SecurityMode, TSecurityMode::AuthTls);
    favorites->AddToSiteManager();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(),
              QStringLiteral("站点[%1]已成功导入到站点管理器中。").arg(QString::fromStdString(host)));
    favorites->AddToSiteManager();
    EXPECT_EQ(asked.back(), QStringLiteral("站点[%1]已经存在。").arg(QString::fromStdString(host)));
    TSiteTree tree;
    stores->Sites->LoadSiteTree(tree);
    ASSERT_EQ(tree.Root()->Children.size(), 1u);
    SiteInfo site;
    ASSERT_TRUE(stores->Sites->GetSite(tree.Root()->Children[0]->SiteID, site));
    EXPECT_TRUE(TSiteOptions::Decode(site.Options).IsAuthTLS);

    // Deleting it empties the dialog; the menu is filled again when it closes.
    favorites->Delete();
    EXPECT_EQ(favorites->List()->count(), 0);
    EXPECT_FALSE(favorites->findChild<QLineEdit*>(QStringLiteral("edName"))->isEnabled());
    favorites->close();
    ASSERT_TRUE(WaitFor([&] { return favorites.isNull(); }));
    EXPECT_TRUE(stores->Favorites->ListLocalFavoriteNames().empty());
}

// Every page of the site manager and the favourites dialog, drawn offscreen.
TEST_F(SiteManagerGuiTest, EveryPageDraws) {
    TSiteTreeEditor editor(*stores);
    editor.Load();
    TSiteTreeNode* group = editor.CreateGroup(editor.Tree().Root(), "公司");
    editor.CreateSite(group, "文件服务器");
    editor.CreateSite(editor.Tree().Root(), "镜像站");
    FavoriteInfo fav;
    fav.ServerName = "示例收藏";
    fav.ServerAddr = "127.0.0.1";
    fav.UserName = "anonymous";
    fav.Password = "a@b.c";
    fav.CreateDatetime = Now();
    stores->Favorites->AddLocalFavorite(fav);
    window->show();
    QPointer<TfmSiteManage> manager = Open<TfmSiteManage>("site.siteManager");
    ASSERT_TRUE(manager);
    manager->SelectNode(manager->Editor().Tree().FindBySiteID(2));
    for (int page = 0; page < 7; ++page) {
        manager->ShowPage(page);
        QTest::qWait(30); // the layout settles before the picture
        EXPECT_TRUE(test::KeepScreenshot(manager, QStringLiteral("sitemanager-page%1.png").arg(page)));
    }
    manager->ToolAction(QStringLiteral("查找"))->trigger();
    EXPECT_FALSE(manager->ToolAction(QStringLiteral("保存"))->isVisible());
    EXPECT_TRUE(manager->ToolAction(QStringLiteral("编辑"))->isVisible());
    manager->RunSearch();
    EXPECT_EQ(manager->ResultView()->topLevelItemCount(), 3);
    QTest::qWait(30);
    test::KeepScreenshot(manager, QStringLiteral("sitemanager-search.png"));
    manager->ToolAction(QStringLiteral("查找"))->trigger();
    manager->SelectNode(manager->Editor().Tree().FindBySiteID(3));
    TfmMoveSite move(manager->Editor().Tree(), manager->SelectedNode());
    move.show();
    move.Tree()->expandAll();
    QTest::qWait(30);
    test::KeepScreenshot(&move, QStringLiteral("sitemanager-move.png"));
    move.close();
    manager->close();
    QPointer<TfmFavorite> favorites = Open<TfmFavorite>("fav.local");
    ASSERT_TRUE(favorites);
    EXPECT_EQ(favorites->List()->count(), 1);
    QTest::qWait(30);
    test::KeepScreenshot(favorites, QStringLiteral("favorites.png"));
    favorites->close();
}

// "解析URL" fills the same login boxes in both dialogs: a user's URL brings its password, the
// anonymous user ticks "匿名" and gets the anonymous password, a URL that cannot be read changes
// nothing and says so.
TEST_F(SiteManagerGuiTest, TheUrlLinkFillsTheLoginBoxesInBothDialogs) {
    const auto check = [&](QDialog* dialog, const std::string& anonymousPassword) {
        QLabel* link = nullptr;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("解析URL")))
                link = l;
        ASSERT_NE(link, nullptr);
        const auto text = [&](const char* name) {
            return dialog->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
        };
        QCheckBox* anonymous = nullptr;
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("匿名"))
                anonymous = box;
        ASSERT_NE(anonymous, nullptr);

        answers = {QStringLiteral("ftp://张三:p%40ss@files.example.org:2121/pub")};
        emit link->linkActivated(QStringLiteral("#"));
        EXPECT_EQ(text("edAddress"), QStringLiteral("files.example.org"));
        EXPECT_EQ(text("edPort"), QStringLiteral("2121"));
        EXPECT_EQ(text("edUser"), QStringLiteral("张三"));
        EXPECT_EQ(text("edPassword"), QStringLiteral("p@ss"));
        EXPECT_FALSE(anonymous->isChecked());

        answers = {QStringLiteral("ftp://anonymous@mirror.example.org/")};
        emit link->linkActivated(QStringLiteral("#"));
        EXPECT_TRUE(anonymous->isChecked());
        EXPECT_EQ(text("edUser"), QStringLiteral("anonymous"));
        EXPECT_EQ(text("edPassword"), QString::fromStdString(anonymousPassword));

        asked.clear();
        answers = {QStringLiteral("not a url")};
        emit link->linkActivated(QStringLiteral("#"));
        EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("URL格式错误。")});
        EXPECT_EQ(text("edAddress"), QStringLiteral("mirror.example.org"));
    };
    QPointer<TfmSiteManage> manager = Open<TfmSiteManage>("site.siteManager");
    ASSERT_TRUE(manager);
    manager->SelectNode(manager->Editor().Tree().Root());
    answers = {QStringLiteral("站点")};
    manager->NewSite();
    check(manager, manager->Hooks().AnonymousPassword);
    manager->close();
    QPointer<TfmFavorite> favorites = Open<TfmFavorite>("fav.local");
    ASSERT_TRUE(favorites);
    check(favorites, favorites->Hooks().AnonymousPassword);
    favorites->close();
}

// From the search's results: editing without a search or a choice points at what is missing; the
// chosen result is edited in the tree; deleting one takes it from the tree and searches again.
TEST_F(SiteManagerGuiTest, SearchResultsAreEditedAndDeletedFromTheList) {
    TSiteTreeEditor editor(*stores);
    editor.Load();
    editor.CreateSite(editor.Tree().Root(), "镜像站");
    editor.CreateSite(editor.Tree().Root(), "备份站");
    window->show();
    QPointer<TfmSiteManage> manager = Open<TfmSiteManage>("site.siteManager");
    ASSERT_TRUE(manager);
    manager->SetSearchMode(true);
    manager->EditSearchResult();
    EXPECT_EQ(manager->Balloon()->Text(), QStringLiteral("请先进行搜索，然后才能编辑。"));
    manager->RunSearch();
    QTreeWidget* results = manager->ResultView();
    ASSERT_EQ(results->topLevelItemCount(), 2);
    manager->EditSearchResult();
    EXPECT_EQ(manager->Balloon()->Text(), QStringLiteral("请先选择一个分组或站点。"));

    results->setCurrentItem(results->topLevelItem(0));
    const QString name = results->topLevelItem(0)->text(0);
    manager->EditSearchResult();
    EXPECT_FALSE(manager->ToolAction(QStringLiteral("查找"))->isChecked());
    ASSERT_NE(manager->SelectedNode(), nullptr);
    EXPECT_EQ(QString::fromStdString(manager->SelectedNode()->Text), name);

    manager->SetSearchMode(true);
    manager->RunSearch();
    results->setCurrentItem(results->topLevelItem(0));
    const int32_t id = results->topLevelItem(0)->data(0, Qt::UserRole).toInt();
    manager->Delete();
    EXPECT_EQ(manager->Editor().Tree().FindBySiteID(id), nullptr);
    EXPECT_EQ(results->topLevelItemCount(), 1);
    manager->close();
}

} // namespace
} // namespace tarnwick
