#pragma once
// Changing a cipher key text: what is stored with the key is re-enciphered and the new key
// recorded (Config.ini written at once), or, on failure, everything stays with the old key.
#include "options/TOptionsEdit.h"

#include <functional>
#include <string>

namespace tarnwick {

class TStores;

// Secrets of other files kept under the site key (the tasks' passwords) join a site key change:
// reencipher(stores, from, to) re-enciphers them in one transaction of their file, raising on
// failure. They run before the sites; when a later step fails they run again from the new key
// back to the old one.
using TSiteKeySecrets = std::function<void(TStores& stores, const std::string& from, const std::string& to)>;
void AddSiteKeySecrets(TSiteKeySecrets reencipher);

// Raises when the key could not be changed (everything then keeps the old key).
void ChangeCipherKey(TStores& stores, TCipherKey which, const std::string& key);

} // namespace tarnwick
