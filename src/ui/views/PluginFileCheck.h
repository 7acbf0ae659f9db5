#pragma once

#include <string>

namespace quorvalen {

/// What can be told of a plug-in file before it is loaded. Loading a shared object runs its code at once
/// (its constructors run inside `dlopen`, before any symbol can be looked up), so everything that can be
/// checked without loading it is checked first:
/// - the path is absolute (a relative one would be taken from whatever folder the program runs in);
/// - the file is a regular file, and it and its folder belong to this user or to root and no other user
///   may write to them (group write only for this user's own group), so nobody else can put code there;
/// - it is an ELF shared object for this program's machine (class, byte order, machine);
/// - its dynamic symbol table defines `entryPoint` as a function.
///
/// Returns "" when the file passes, otherwise the reason it is refused (naming the path). A file that
/// passes still runs its code when it is loaded: this tells a wrong or planted file from the plug-in, it
/// does not make a hostile file safe. Any thread; reads the file and its folder's attributes only.
std::string pluginFileRefusal(const std::string& path, const char* entryPoint);

}  // namespace quorvalen
