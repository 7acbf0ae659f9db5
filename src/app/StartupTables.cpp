/*
 * Calls the data layer's loaders one after another, settings first, and selects language "en" and
 * skin "classic" by fixed name, whatever the loaded settings say.
 */
#include "app/StartupTables.h"

#include "data/AddressListUrls.h"
#include "data/AvatarStore.h"
#include "data/ImageTable.h"
#include "data/LanguageTable.h"
#include "data/RelayLists.h"
#include "data/ServerAddressList.h"
#include "data/Settings.h"
#include "data/SkinTemplates.h"

namespace quorvalen {

void loadStartupTables() {
    loadSettings();
    selectLanguage(String(u"en"));
    loadImageTable();
    loadAvatarHashes();
    selectSkin(String(u"classic"));
    loadUrlList();
    loadIpList();
    loadStunList();
    loadTurnList();
}

}  // namespace quorvalen
