/*
 * Finds out where widgets stand and what covers them, and makes small changes to their place,
 * enabled state and text. The helpers built with xcb ask the X server and give nullopt when it
 * does not answer; their callers then fall back on what Qt knows. Server positions are in native
 * pixels, so they are converted wherever they meet Qt's. The walks over child widgets share
 * listChildWindows, which goes one level deep and leaves out windows.
 */
#include "WindowHelpers.h"

#include "platform/Image.h"
#include "platform/NativePixels.h"
#include "platform/QtText.h"
#include "platform/XcbReply.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <utility>

namespace quorvalen {

namespace {

#ifdef QUORVALEN_HAVE_XCB
struct X11Window {
    bool viewable = false;
    QRect rect;
};

// If either reply is missing, as when the window was destroyed meanwhile, the result stays not
// viewable. For a sibling that means it covers nothing, for the frame itself that it counts as
// obscured.
X11Window describe(xcb_connection_t* connection, xcb_window_t window) {
    X11Window out;
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    if (attributes && geometry) {
        // An input-only window draws nothing, so it hides nothing even while mapped.
        out.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                       attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        // X reports the size without the border, but the position of the border's outer corner: a
        // width of 100 with a border of 2 takes up 104 pixels.
        out.rect = QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                         geometry->height + 2 * geometry->border_width);
    }
    return out;
}

/// The root's child that holds the client window (a window manager reparents it into a frame, which is
/// what stacks among the root's children), and the root; nullopt when the server cannot be asked.
std::optional<std::pair<xcb_window_t, xcb_window_t>> x11FrameAndRoot(xcb_connection_t* connection,
                                                                     xcb_window_t client) {
    xcb_window_t frame = client;
    xcb_window_t root = XCB_WINDOW_NONE;
    // Climbs one parent per round. For a client inside a frame inside the root, the first round
    // moves to the frame and the second stops there, since its parent is the root. The bound keeps
    // the number of server round trips finite.
    for (int depth = 0; depth < 16; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr), &std::free);
        if (!tree) {
            return std::nullopt;
        }
        root = tree->root;
        if (tree->parent == root || tree->parent == XCB_WINDOW_NONE) {
            break;
        }
        frame = tree->parent;
    }
    return std::pair{frame, root};
}

/// Walks the root window's children above the window's frame, in the server's stacking order, looking for
/// one that overlaps the frame, or, with an area given in the window's own coordinates (Qt's pixels), that
/// area where the server has the window now; the frame of `ignoring` (a top-level window of the program's) does not count.
/// nullopt when the server cannot be asked.
std::optional<bool> x11Unobscured(QWidget* top, const std::optional<QRect>& area, const QWidget* ignoring) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return std::nullopt;
    }
    const auto client = static_cast<xcb_window_t>(top->winId());
    const auto frameAndRoot = x11FrameAndRoot(connection, client);
    if (!frameAndRoot) {
        return std::nullopt;
    }
    const auto [frame, root] = *frameAndRoot;
    xcb_window_t ignoredFrame = XCB_WINDOW_NONE;
    // Asking with internalWinId() does not create a native window, as winId() would. A widget that
    // has none is not among the server's windows, so there is nothing to leave out.
    if (ignoring != nullptr && ignoring->internalWinId() != 0) {
        const auto ignored =
            x11FrameAndRoot(connection, static_cast<xcb_window_t>(ignoring->internalWinId()));
        if (!ignored) {
            return std::nullopt;
        }
        ignoredFrame = ignored->first;
    }
    const X11Window own = describe(connection, frame);
    if (!own.viewable) {
        return false;
    }
    // Without an area the whole frame is tested, title bar and borders included.
    QRect covered = own.rect;
    if (area) {
        XcbReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(connection,
                                            xcb_translate_coordinates(connection, client, root, 0, 0), nullptr),
            &std::free);
        if (!origin) {
            return std::nullopt;
        }
        // The server's rectangles are in its own pixels, which a scale factor makes smaller than Qt's.
        const ScreenScale local{QPoint(), screenScale(top->screen()).factor};
        // The scale has an empty origin because the area is relative to the window, not to the
        // screen; the client's corner is added afterwards. At a factor of 1, an area at (10, 10)
        // in a client at (100, 50) is tested at (110, 60).
        covered = toNativePixels(*area, local).translated(origin->dst_x, origin->dst_y);
    }
    XcbReply<xcb_query_tree_reply_t> stack(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!stack) {
        return std::nullopt;
    }
    const xcb_window_t* children = xcb_query_tree_children(stack.get());
    const int count = xcb_query_tree_children_length(stack.get());
    // The server lists children from bottom to top, so only those after the frame can cover it:
    // with A, frame, B, C, only B and C are described.
    bool above = false;
    for (int i = 0; i < count; ++i) {
        if (children[i] == frame) {
            above = true;
            continue;
        }
        if (!above || children[i] == ignoredFrame) {
            continue;
        }
        const X11Window other = describe(connection, children[i]);
        // Bounding rectangles are compared, so a shaped or translucent window counts as covering
        // with its whole box.
        if (other.viewable && other.rect.intersects(covered)) {
            return false;
        }
    }
    return true;
}

/// Where the X server has the top-level window's client area now, in root coordinates and the server's
/// pixels; nullopt when it cannot be asked.
std::optional<QRect> x11Geometry(QWidget* top) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return std::nullopt;
    }
    const auto client = static_cast<xcb_window_t>(top->winId());
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, client), nullptr), &std::free);
    if (!geometry) {
        return std::nullopt;
    }
    // A reparented client's geometry is relative to its frame, so only the size is taken from that
    // reply. The position comes from translating the client's own corner (0, 0) to the root.
    XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection,
                                        xcb_translate_coordinates(connection, client, geometry->root, 0, 0),
                                        nullptr),
        &std::free);
    if (!origin) {
        return std::nullopt;
    }
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}
#endif

/// With ownArea, a child widget's own rectangle is what may be covered, else its whole window.
bool isUnobscured(QWidget* window, bool ownArea, const QWidget* ignoring = nullptr) {
    // Null counts as unobscured, whereas a hidden or minimized window does not.
    if (window == nullptr) {
        return true;
    }
    QWidget* top = window->window();
    if (!top->isVisible() || top->isMinimized()) {
        return false;
    }
#ifdef QUORVALEN_HAVE_XCB
    std::optional<QRect> area;
    // A top-level window leaves the area unset even with ownArea, so its frame is tested too.
    if (ownArea && window != top) {
        area = QRect(window->mapTo(top, QPoint(0, 0)), window->size());
    }
    if (const std::optional<bool> answer = x11Unobscured(top, area, ignoring)) {
        return *answer;
    }
#endif
    // Without an answer from the server, being active stands in for being uncovered, so a visible
    // but inactive window gives false.
    return top->isActiveWindow();
}

}  // namespace

// Centres the window over its visible owner, else over the primary screen, then shifts it towards
// the screen's available area. An owner at x 100 with width 400 and a window 200 wide give x = 100
// + (400 - 200) / 2 = 200.
void centerWindow(QWidget* owner, QWidget* window) {
    if (window == nullptr) {
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect over = screen != nullptr ? screen->geometry() : QRect();
    if (owner != nullptr && owner->isVisible()) {
        over = owner->frameGeometry();
        // The centre decides which screen limits the position when the owner spans two. If it lies
        // on no screen, the primary one stays the limit.
        if (QScreen* ownerScreen = QGuiApplication::screenAt(over.center())) {
            screen = ownerScreen;
        }
    }
    const QSize size = window->frameGeometry().size();
    int x = over.x() + (over.width() - size.width()) / 2;
    int y = over.y() + (over.height() - size.height()) / 2;
    if (screen != nullptr) {
        const QRect work = screen->availableGeometry();
        // QRect::right() names the last pixel inside, one less than the edge needed here: x 0 and
        // width 1920 give 1920, not 1919.
        const int workRight = work.x() + work.width();
        const int workBottom = work.y() + work.height();
        if (x + size.width() > workRight) {
            x = workRight - size.width();
        } else if (x < work.x()) {
            x = work.x();
        }
        if (y + size.height() > workBottom) {
            y = workBottom - size.height();
        } else if (y < work.y()) {
            y = work.y();
        }
    }
    window->move(x, y);
}

void setClientSize(QWidget* window, int width, int height) {
    if (window != nullptr) {
        window->resize(width, height);
    }
}

Vector<QWidget*> listChildWindows(QWidget* parent) {
    Vector<QWidget*> out;
    if (parent == nullptr) {
        return out;
    }
    // Qt keeps children in stacking order, the topmost last.
    const QObjectList& children = parent->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        // The children of a widget also include layouts, actions and the like, which the cast
        // drops, and dialogs parented to it, which isWindow() drops.
        if (child != nullptr && !child->isWindow()) {
            out.push_back(child);
        }
    }
    return out;
}

// Reaches every level below the window but not the window itself. Enabling therefore also lifts a
// disable set directly on a nested widget, which Qt would keep if only its parent were enabled.
void enableChildWindows(QWidget* window, bool enable) {
    for (QWidget* child : listChildWindows(window)) {
        child->setEnabled(enable);
        enableChildWindows(child, enable);
    }
}

// The region must be in the parent's coordinates, as the children's geometry is.
void excludeChildWindows(QWidget* parent, QRegion& region) {
    for (QWidget* child : listChildWindows(parent)) {
        // Tests isHidden() and not isVisible(), so that children of a parent that is not shown yet
        // are still cut out.
        if (!child->isHidden()) {
            region -= child->geometry();
        }
    }
}

std::optional<QRegion> regionFromColorKey(const Image* image, uint32_t keyArgb) {
    if (image == nullptr) {
        return std::nullopt;
    }
    // Built row by row from the runs of pixels that stay: the rectangles are then already sorted into the
    // bands a region is made of.
    QList<QRect> runs;
    for (int y = 0; y < image->height(); ++y) {
        int start = -1;
        // Goes one step past the last pixel, where nothing is kept, so that a run reaching the
        // right edge is closed too. In a row of 5 with the key colour at 0 and 3, the runs are x 1
        // with width 2 and x 4 with width 1.
        for (int x = 0; x <= image->width(); ++x) {
            uint32_t colour = 0xFF000000;
            // A pixel for which pixel() returns false is kept. The key is compared as a whole
            // value, alpha included.
            const bool keep = x < image->width() && (!image->pixel(x, y, colour) || colour != keyArgb);
            if (keep && start < 0) {
                start = x;
            } else if (!keep && start >= 0) {
                runs.append(QRect(start, y, x - start, 1));
                start = -1;
            }
        }
    }
    QRegion region;
    // An image entirely in the key colour gives an empty region; nullopt is kept for a null image.
    region.setRects(runs.constData(), static_cast<int>(runs.size()));
    return region;
}

bool isWindowHidden(QWidget* window) {
    return window != nullptr && window->isHidden();
}

QRect geometryOnServer(QWidget* window) {
    if (window == nullptr) {
        return {};
    }
#ifdef QUORVALEN_HAVE_XCB
    // x11Geometry calls winId(), which would create a native window for a widget without one, so
    // such widgets are answered from Qt's geometry.
    if (window->windowHandle() != nullptr && !window->isHidden()) {
        if (const std::optional<QRect> onServer = x11Geometry(window)) {
            return fromNativePixels(*onServer, screenScale(window->screen()));
        }
    }
#endif
    return window->geometry();
}

bool isWindowUnobscured(QWidget* window) {
    return isUnobscured(window, false);
}

bool isWidgetAreaUnobscured(QWidget* widget, const QWidget* ignoring) {
    return isUnobscured(widget, true, ignoring);
}

// The order of the candidates is their priority: the first that meets no occupied rectangle wins,
// even if a later one is larger.
bool firstFreeRect(const Vector<QRect>& candidates, const Vector<QRect>& occupied, QRect& out) {
    for (const QRect& candidate : candidates) {
        // A null rectangle intersects nothing and would otherwise pass as free.
        if (candidate.isEmpty()) {
            continue;
        }
        bool free = true;
        for (const QRect& taken : occupied) {
            // Rectangles that only touch do not intersect: x 0 with width 10 and x 10 with width
            // 10 share no pixel.
            if (candidate.intersects(taken)) {
                free = false;
                break;
            }
        }
        if (free) {
            out = candidate;
            return true;
        }
    }
    // On failure the caller's earlier value is overwritten with a null rectangle.
    out = QRect();
    return false;
}

String windowText(QWidget* window) {
    if (window == nullptr) {
        return String();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(window)) {
        return fromQString(edit->text());
    }
    if (auto* edit = qobject_cast<QTextEdit*>(window)) {
        return fromQString(edit->toPlainText());
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(window)) {
        return fromQString(edit->toPlainText());
    }
    // Button text comes as it was set, with the '&' of a mnemonic still in it.
    if (auto* button = qobject_cast<QAbstractButton*>(window)) {
        return fromQString(button->text());
    }
    if (auto* label = qobject_cast<QLabel*>(window)) {
        return fromQString(label->text());
    }
    if (auto* combo = qobject_cast<QComboBox*>(window)) {
        return fromQString(combo->currentText());
    }
    if (auto* group = qobject_cast<QGroupBox*>(window)) {
        return fromQString(group->title());
    }
    // Other classes, ordinary top-level windows among them, answer with their title, which is
    // empty if none was set.
    return fromQString(window->windowTitle());
}

// Replaces the whole text and puts the caret after its last character; null or a widget of another
// class is left alone.
void setEditTextCaretEnd(QWidget* edit, const String& text) {
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        line->setText(toQString(text));
        // The length is read back from the field, since a maximum length may have cut the text.
        line->setCursorPosition(static_cast<int>(line->text().size()));
    } else if (auto* area = qobject_cast<QTextEdit*>(edit)) {
        area->setPlainText(toQString(text));
        area->moveCursor(QTextCursor::End);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        plain->setPlainText(toQString(text));
        plain->moveCursor(QTextCursor::End);
    }
}

}  // namespace quorvalen
