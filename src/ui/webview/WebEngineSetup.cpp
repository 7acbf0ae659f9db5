/*
 * Sets one Qt attribute and up to two environment variables, keeping what the environment already
 * holds.
 */
#include "ui/webview/WebEngineSetup.h"

#include <QCoreApplication>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace quorvalen {

void prepareWebEngine(bool disableGpu) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (disableGpu) {
        const char* old = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
        std::string flags = old != nullptr ? old : "";
        // An existing "--foo" becomes "--foo --disable-gpu"; a second call finds the flag and adds
        // nothing.
        if (flags.find("--disable-gpu") == std::string::npos) {
            flags += flags.empty() ? "--disable-gpu" : " --disable-gpu";
            setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
        }
    }
    if (geteuid() == 0) {
        // The last argument, 0, keeps a value that is already set.
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    }
}

}  // namespace quorvalen
