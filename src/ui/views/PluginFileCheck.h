#pragma once

#include <string>

namespace quorvalen {

/// A plug-in file opened once and checked through that one descriptor, before any of its code can run.
/// Loading a shared object runs its code at once (its constructors run inside `dlopen`, before any symbol
/// can be looked up), so everything that can be told without loading it is checked first:
/// - the path is absolute (a relative one would be taken from whatever folder the program runs in);
/// - the file is a regular file, and it and its folder belong to this user or to root and no other user
///   may write to them (group write only for this user's own group), so nobody else can put code there;
/// - every folder above, up to the root, passes the same rule, or is sticky and belongs to this user or to
///   root: others may add to such a folder (as to /tmp) but may not rename or remove what they do not own,
///   and the folder below it on the path is this user's or root's by the same rule;
/// - it is an ELF shared object for this program's machine (class, byte order, machine);
/// - its dynamic symbol table defines `entryPoint` as a function.
///
/// The folders are walked down from the root one descriptor at a time along the file's real path, and the
/// file is opened from the last of them, so the folders checked are the ones the file was reached through.
/// Whatever is done with the path afterwards, the descriptor stays on the file that passed: load it with
/// `loadCheckedPlugin`, so that a file or folder swapped after the check changes nothing.
///
/// A file that passes still runs its code when it is loaded: this tells a wrong or planted file from the
/// plug-in, it does not make a hostile file safe. Any thread; reads the file and its folders' attributes
/// only.
class CheckedPluginFile {
public:
    CheckedPluginFile(const std::string& path, const char* entryPoint);
    ~CheckedPluginFile();
    CheckedPluginFile(const CheckedPluginFile&) = delete;
    CheckedPluginFile& operator=(const CheckedPluginFile&) = delete;

    /// "" when the file passes, otherwise the reason it is refused (naming the path).
    const std::string& refusal() const { return refusal_; }
    /// The file that passed, open for reading while this object lives; -1 when it was refused.
    int descriptor() const { return refusal_.empty() ? fd_ : -1; }

private:
    std::string check(const std::string& path, const char* entryPoint);

    int fd_ = -1;
    std::string refusal_;
};

}  // namespace quorvalen
