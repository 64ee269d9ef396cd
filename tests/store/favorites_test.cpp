// Local favourites: every operation of the store.
#include "StoreTestHome.h"

namespace tarnwick::test {
namespace {

FavoriteInfo Fav(const std::string& name, const std::string& addr, const std::string& user,
                 const std::string& pw, int port = 21) {
    FavoriteInfo f;
    f.ServerName = name;
    f.ServerAddr = addr;
    f.UserName = user;
    f.Password = pw;
    f.Port = port;
    f.ProxyServerID = 0;
    f.CreateDatetime = Now();
    return f;
}

TEST_F(StoreTest, FavoritesAddFindUpdateAndDelete) {
    TFavoriteDatabaseMng& f = *OpenAllStores().Favorites;
    const int32_t a = f.AddLocalFavorite(Fav("A", "b.example", "bob", "pw1"));
    const int32_t b = f.AddLocalFavorite(Fav("B", "a.example", "ann", "pw2", 2121));
    EXPECT_EQ(f.MaxLocalFavoriteID(), b);

    int32_t id = 0;
    std::string pw;
    ASSERT_TRUE(f.FindLocalFavorite("a.example", 2121, "ann", id, pw));
    EXPECT_EQ(id, b);
    EXPECT_EQ(pw, "pw2");
    EXPECT_FALSE(f.FindLocalFavorite("a.example", 21, "ann", id, pw));
    EXPECT_TRUE(f.LocalFavoriteExists("b.example", 21, "bob", "pw1"));
    EXPECT_FALSE(f.LocalFavoriteExists("b.example", 21, "bob", "PW1"));
    EXPECT_FALSE(f.LocalFavoriteExists("b.example", 2121, "bob", "pw1")); // another server

    ASSERT_TRUE(f.SetLocalFavoritePassword(a, "Pw1"));
    TFavoriteLoginInfo login;
    ASSERT_TRUE(f.GetLocalFavoriteLogin(a, login));
    EXPECT_EQ(login.Password, "Pw1");
    EXPECT_EQ(login.ProxyServerID, 0);

    FavoriteInfo info;
    ASSERT_TRUE(f.GetLocalFavorite(a, info, true));
    const TDateTime created = info.CreateDatetime;
    info.ServerName = "A2";
    info.RemotePath = "/dir";
    info.PasswordType = TPasswordType::OtpMd4;
    ASSERT_TRUE(f.UpdateLocalFavorite(info));
    TTrafficStatistics t;
    t.TotalUploadBytes = 77;
    ASSERT_TRUE(f.SaveLocalFavoriteTraffic(a, t));
    FavoriteInfo back;
    ASSERT_TRUE(f.GetLocalFavorite(a, back, true));
    EXPECT_EQ(back.ServerName, "A2");
    EXPECT_EQ(back.RemotePath, "/dir");
    EXPECT_EQ(back.PasswordType, TPasswordType::OtpMd4);
    EXPECT_EQ(back.Traffic.TotalUploadBytes, 77);
    EXPECT_EQ(FormatDateTimeMs(back.CreateDatetime), FormatDateTimeMs(created));

    ASSERT_TRUE(f.DeleteLocalFavorite(a));
    EXPECT_FALSE(f.GetLocalFavorite(a, back));
    ASSERT_TRUE(f.DeleteLocalFavorite(b));
    EXPECT_EQ(f.MaxLocalFavoriteID(), -1);
}

TEST_F(StoreTest, FavoriteListsAndTree) {
    TFavoriteDatabaseMng& f = *OpenAllStores().Favorites;
    const int32_t first = f.AddLocalFavorite(Fav("first", "z.example", "u:1@", "p@ss:w/rd"));
    const int32_t second = f.AddLocalFavorite(Fav("second", "a.example", "anonymous", "x", 2121));
    using L = TIdTextList;
    EXPECT_EQ(f.ListLocalFavoriteNames(), (L{{second, "second"}, {first, "first"}}));
    EXPECT_EQ(f.ListLocalFavoriteHosts(), (L{{second, "a.example"}, {first, "z.example"}}));
    const L lines = f.ListLocalFavoriteLines(false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, "second|ftp://a.example:2121");
    EXPECT_EQ(lines[1].second, "first|ftp://u%3A1%40:p%40ss%3Aw%2Frd@z.example");
    const L sealed = f.ListLocalFavoriteLines(true);
    EXPECT_EQ(sealed[1].second,
              "first|ftp://u%3A1%40:" + EncryptPassword("p@ss:w/rd", "brisko") + "@z.example");

    TSiteTree tree;
    f.LoadFavoriteTree(tree);
    EXPECT_EQ(tree.Root()->Text, "Tarnwick 本地收藏夹");
    ASSERT_EQ(tree.Root()->Children.size(), 2u);
    EXPECT_EQ(tree.Root()->Children[0]->Text, "second");
    EXPECT_EQ(tree.Root()->Children[0]->SiteType, TSiteType::Favorite);

    EXPECT_TRUE(f.AddLocalFavoriteFromAddress("new.example", 21, "u", "p"));
    EXPECT_FALSE(f.AddLocalFavoriteFromAddress("new.example", 21, "u", "other"));
    int32_t id = 0;
    std::string pw;
    ASSERT_TRUE(f.FindLocalFavorite("new.example", 21, "u", id, pw));
    FavoriteInfo info;
    ASSERT_TRUE(f.GetLocalFavorite(id, info));
    EXPECT_EQ(info.ServerName, "new.example");
    EXPECT_EQ(info.ProxyServerID, 0);

    // Passwords rest enciphered with the favourite key.
    EXPECT_EQ(RawQuery(DbPath("Favorite.db"),
                       "select Pwd from SiteFavorite where ID=" + std::to_string(first))[0][0],
              EncryptPassword("p@ss:w/rd", "brisko"));
}

} // namespace
} // namespace tarnwick::test
