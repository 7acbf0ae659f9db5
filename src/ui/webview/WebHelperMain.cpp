// The web-page window's process: started by the program on first use with the path of a socket the program
// listens on, it connects there, makes sure the program that started it is at the other end, and then shows
// the pages the program asks for until the connection ends.
#include "platform/PrivateSocket.h"
#include "ui/webview/WebEngineSetup.h"
#include "ui/webview/WebHelperSession.h"

#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace quorvalen;
    std::string socketPath;
    bool disableGpu = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--socket" && i + 1 < argc) {
            socketPath = argv[++i];
        } else if (argument == "--disable-gpu") {
            disableGpu = true;
        }
    }
    if (socketPath.empty()) {
        std::fprintf(stderr, "usage: quorvalen-web --socket PATH [--disable-gpu]\n");
        return 2;
    }
    const int fd = connectToSocket(socketPath);
    if (fd < 0) {
        std::fprintf(stderr, "quorvalen-web: cannot connect to %s: %s\n", socketPath.c_str(), std::strerror(errno));
        return 1;
    }
    // Only the program that started this process may drive it: the same user, and the parent itself.
    const SocketPeer peer = socketPeer(fd);
    if (!peer.known || peer.uid != getuid() || peer.pid != getppid()) {
        std::fprintf(stderr, "quorvalen-web: %s is not served by the program that started this one\n",
                     socketPath.c_str());
        close(fd);
        return 1;
    }
    prepareWebEngine(disableGpu);
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    WebHelperSession session(fd);
    return application.exec();
}
