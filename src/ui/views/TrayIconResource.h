#pragma once

class QIcon;

namespace quorvalen {

/// The icon of the built-in group-icon resource (ICON type) of that id; a null icon when it is missing or
/// does not decode. UI thread (needs the application object).
QIcon iconResource(int id);

}  // namespace quorvalen
