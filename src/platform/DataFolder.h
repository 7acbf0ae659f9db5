#pragma once

namespace quorvalen {

/// Computes and creates the program's data folder once at start-up, before any file is read: the user's
/// data folder (xdgDataHome) + "/Halvermoss/Quorvalen/" and its subfolders config, history, avatars, langs,
/// smiles, sounds, images, image_cache and crashes, each created with mode 0700 when missing (folders that
/// exist are kept as they are). On success the path is recorded for the getters of base/DataFolders.h.
/// Returns 0, or the code of the first step that failed: -1 the user's data folder cannot be found or
/// made, -2 "Halvermoss", -3 "Quorvalen", -4 "config", -5 "history", -6 "avatars", -7 "langs", -8
/// "smiles", -9 "sounds", -10 "images", -11 "image_cache", -12 "crashes" (also when a file of that name
/// stands where the folder should be). Call it from one thread.
int createFolders();

}  // namespace quorvalen
