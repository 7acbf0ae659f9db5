#pragma once

#include <string>

namespace quorvalen {

class CheckedPluginFile;

/// Loads the file `file` checked (`dlopen`, RTLD_NOW | RTLD_LOCAL) through its descriptor, not its path, so
/// a file or folder put in place of the checked one since cannot change what is loaded. Returns the
/// handle, or null with the loader's reason in `failure`. The module's name (as `dladdr` gives it) is then
/// "/proc/self/fd/N", whatever became of the descriptor. Any thread; `file` must have passed.
void* loadCheckedPlugin(const CheckedPluginFile& file, std::string& failure);

}  // namespace quorvalen
