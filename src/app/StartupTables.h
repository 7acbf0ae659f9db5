#pragma once

namespace quorvalen {

/// Loads, in this order: the settings file, the English language table (the language setting is not
/// consulted), the image table, the avatar hashes, the skin "classic", the URL list, the own-server address
/// list, the STUN list and the TURN list. Missing files leave the defaults. UI thread; after the data
/// folder is ready.
void loadStartupTables();

}  // namespace quorvalen
