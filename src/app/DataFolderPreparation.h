#pragma once

#include "base/String.h"

namespace quorvalen {

// Preparing the data folder at every start: its folders, and the default files the program's resources
// hold (pictures, sounds, lists, the smiley set). A default file is written only when it is missing or
// empty; a file with content is never replaced. UI thread, before any setting or list is read.

/// Creates the folders, then writes the default pictures, sounds, lists and smileys, stopping at the first
/// step that fails. 0, or that step's code minus 100 (folders, see createFolders), 200 (pictures), 400
/// (sounds), 500 (lists) or 600 (smileys): -104 when "config" cannot be made, -226 when "online.png"
/// cannot be saved; -700 when the files written could not be flushed to disk or put in place. The files
/// are flushed together at the end (see ReplacementBatch); each appears only whole. Needs the Qt
/// application object (pictures are decoded and saved as PNG).
int prepareDataFolder();

/// The pictures of the images folder, each decoded from its resource and saved as PNG. 0, or for the n-th
/// picture (from 0) -(2n + 1) when its resource does not decode and -(2n + 2) when saving fails.
int writeDefaultImages();
/// The event sounds, the resource's bytes unchanged. 0, or for the n-th sound (from 0) -(4n + 1) when its
/// resource is missing or empty, -(4n + 3) when the file cannot be created, -(4n + 4) when writing fails.
int writeDefaultSounds();
/// The lists of the config folder. 0, or -(n + 1) for the n-th list (from 0) whose resource is empty or
/// whose file cannot be written.
int writeDefaultLists();
/// "smiles.txt" (-1 on failure) and the picture "smiles.png" (-2 when it does not decode, -3 when saving
/// fails).
int writeDefaultSmileys();

/// Deletes what writes left behind in the data folder and its subfolders when the program was killed
/// between writing a file and putting it in place (see `removeStaleReplacementFiles`). Only the instance
/// that holds the instance lock may call it: another instance's writes may be under way. The number of
/// files deleted.
int removeStaleTemporaryFiles();

/// The data folder of the current user as start-up makes it (ending with "/"), computed without touching
/// the disk; "" when the user's data folder cannot be found.
String expectedDataFolder();

/// Deletes the data folder with everything in it, never following a symbolic link out of it (a link is
/// removed, not what it points to), then removes the maker folder when that is left empty. 0 (also when
/// there was nothing to delete or a file could not be removed), or -1 when the user's data folder cannot
/// be found.
int deleteDataFolder();

}  // namespace quorvalen
