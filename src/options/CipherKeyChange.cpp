/*
 * Sends a key change to the store method for that key. The site key first runs every callback
 * registered through AddSiteKeySecrets and undoes them in reverse if a later step throws.
 */
#include "options/CipherKeyChange.h"

#include "store/TStores.h"

#include <mutex>
#include <vector>

namespace tarnwick {

namespace {

std::mutex SecretsMutex;
std::vector<TSiteKeySecrets>& SiteKeySecrets() {
    static std::vector<TSiteKeySecrets> all;
    return all;
}

void ChangeSiteKeyWithOthers(TStores& stores, const std::string& key) {
    std::vector<TSiteKeySecrets> others;
    {
        std::lock_guard lock(SecretsMutex);
        // Copied under the lock, so the callbacks run without holding it.
        others = SiteKeySecrets();
    }
    const std::string old = stores.Config->SiteKey;
    size_t done = 0;
    // done counts the callbacks that finished. With three callbacks and the second throwing, done
    // is 1, so only the first runs again from key back to old. If ChangeSiteKey throws, done is 3
    // and all three are undone. The first exception is rethrown.
    try {
        for (; done < others.size(); ++done)
            others[done](stores, old, key);
        stores.ChangeSiteKey(key);
    } catch (...) {
        while (done > 0) {
            try {
                others[--done](stores, key, old);
            } catch (...) {
                // Nothing better is left to do; the first failure is what the caller hears of.
            }
        }
        throw;
    }
}

} // namespace

void AddSiteKeySecrets(TSiteKeySecrets reencipher) {
    std::lock_guard lock(SecretsMutex);
    SiteKeySecrets().push_back(std::move(reencipher));
}

void ChangeCipherKey(TStores& stores, TCipherKey which, const std::string& key) {
    switch (which) {
    case TCipherKey::Site:
        ChangeSiteKeyWithOthers(stores, key);
        break;
    case TCipherKey::Favorite:
        stores.ChangeFavoriteKey(key);
        break;
    case TCipherKey::Proxy:
        stores.ChangeProxyKey(key);
        break;
    case TCipherKey::NetFavorite:
        stores.ChangeNetFavoriteKey(key);
        break;
    }
}

} // namespace tarnwick
