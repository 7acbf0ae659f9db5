#pragma once

#include <QString>

class QUrl;

namespace quorvalen::webpage {

// What the program and the web-page window's process say to each other over their socket: one JSON object
// per line, its kind in "op".
//
// From the program:
//   show       {url, title, x, y, width, height}: title, start loading, show on top (no size: keep the place)
//   navigate   {url, seq, wait}: load; with wait, "navigated" answers once the load ended or was stopped
//   stop, back, refresh, raise
//   state      {seq}: "state" answers with what the window holds (for tests and diagnostics)
// From the window:
//   navigated  {seq, result: "ok" | "aborted" | "failed"}
//   loading    {}: a page started loading (a link or script may start one too)
//   loaded     {ok}: the page finished loading, successfully or not
//   closed     {}: the user closed (hid) the window
//   state      {seq, url, title, windowTitle, visible, loading, lastLoadOk, canGoBack, views, windows, winId}

inline const QString kOp = QStringLiteral("op");
inline const QString kShow = QStringLiteral("show");
inline const QString kNavigate = QStringLiteral("navigate");
inline const QString kStop = QStringLiteral("stop");
inline const QString kBack = QStringLiteral("back");
inline const QString kRefresh = QStringLiteral("refresh");
inline const QString kRaise = QStringLiteral("raise");
inline const QString kState = QStringLiteral("state");
inline const QString kNavigated = QStringLiteral("navigated");
inline const QString kLoading = QStringLiteral("loading");
inline const QString kLoaded = QStringLiteral("loaded");
inline const QString kClosed = QStringLiteral("closed");

/// The longest line either side accepts; a longer one ends the connection.
inline constexpr qsizetype kMaxLineLength = 256 * 1024;

/// The pages the window opens when asked: http and https addresses with a host, and "about:blank" (which
/// blanks the window). Whatever a page then links to is the page's business; a program's request for a
/// local file, script or data address is refused.
bool isOpenableUrl(const QUrl& url);

}  // namespace quorvalen::webpage
