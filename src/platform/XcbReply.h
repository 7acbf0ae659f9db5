#pragma once

// The X server's replies as the platform's X11 helpers hold them. Included only by the platform's own sources;
// QUORVALEN_HAVE_XCB tells them whether Qt runs on XCB here.

#include <QtGui/qtguiglobal.h>

#if __has_include(<xcb/xcb.h>) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define QUORVALEN_HAVE_XCB 1
#endif

#include <cstdlib>
#include <memory>

namespace quorvalen {

#ifdef QUORVALEN_HAVE_XCB
/// A reply of libxcb's, which the caller frees with free().
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;
#endif

}  // namespace quorvalen
