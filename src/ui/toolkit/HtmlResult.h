#pragma once

namespace quorvalen {

/// How a navigation of an HTML view ended.
enum class HtmlResult {
    Ok,       ///< the navigation was started (and, when waited for, the page finished loading)
    Failed,   ///< the address is not a valid URL, so nothing was started
    Aborted,  ///< `stop` was called while the caller waited for the page
};

}  // namespace quorvalen
