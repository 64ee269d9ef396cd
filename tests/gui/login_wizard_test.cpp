/*
 * Drives the login wizard twice against one shared fake store. Each round types into the wizard's
 * line edits and steps with next(), checking that a page will not advance while a required field
 * is empty. The first round stores a favourite at the last step. The second round uses the same
 * address, is held on page 3, and leaves the store with one entry.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "mainwindow/fakes/FakeStores.h"
#include "mainwindow/ui/TfmLoginWizard.h"

namespace tarnwick {
namespace {

// The wizard's line edits in page order: address, port, name, user, password, local, remote.
std::vector<QLineEdit*> Edits(TfmLoginWizard& wizard) {
    // The order comes from pageIds() and then from each page's findChildren, so the index meanings
    // listed above hold only while pages and their edits keep that order.
    std::vector<QLineEdit*> edits;
    for (int id : wizard.pageIds())
        for (QLineEdit* e : wizard.page(id)->findChildren<QLineEdit*>())
            edits.push_back(e);
    return edits;
}

TEST(LoginWizardTest, ChecksEachPageAndStoresTheFavouriteOnce) {
    // The store outlives both wizards, so the second round sees the favourite the first one saved.
    test::FakeStores stores;
    for (int round = 0; round < 2; ++round) {
        TfmLoginWizard wizard(stores, "anon@example.org");
        wizard.show();
        const auto edits = Edits(wizard);
        // Only indexes 0 to 4 are used below, and ASSERT ends the round before any out-of-range
        // access.
        ASSERT_GE(edits.size(), 5u);
        wizard.next(); // no address: stays
        EXPECT_EQ(wizard.currentId(), 0);
        edits[0]->setText(QStringLiteral("127.0.0.1"));
        EXPECT_EQ(edits[2]->text(), QStringLiteral("127.0.0.1")); // the name follows the address
        edits[1]->clear();                                        // an empty port becomes 21
        wizard.next();
        ASSERT_EQ(wizard.currentId(), 1);
        edits[3]->setText(QStringLiteral("bob"));
        wizard.next(); // no password: stays
        EXPECT_EQ(wizard.currentId(), 1);
        edits[4]->setText(QStringLiteral("pw"));
        wizard.next();
        // The test fills nothing on page 2, so the second call moves straight on to page 3.
        wizard.next();
        ASSERT_EQ(wizard.currentId(), 3);
        wizard.next();
        if (round == 0) {
            EXPECT_EQ(wizard.currentId(), 4);
            // The id indexes stores.Favorites, so it must be non-negative before the lookup.
            ASSERT_GE(wizard.NewFavoriteId(), 0);
            const TFavoriteRecord& f = stores.Favorites[wizard.NewFavoriteId()];
            EXPECT_EQ(f.ServerAddr, "127.0.0.1");
            EXPECT_EQ(f.Port, 21);
            EXPECT_EQ(f.UserName, "bob");
        } else {
            EXPECT_EQ(wizard.currentId(), 3); // "你输入的站点在收藏夹中已经存在。"
            EXPECT_LT(wizard.NewFavoriteId(), 0);
        }
    }
    // Two rounds with the same address leave one stored favourite.
    EXPECT_EQ(stores.Favorites.size(), 1u);
}

} // namespace
} // namespace tarnwick
