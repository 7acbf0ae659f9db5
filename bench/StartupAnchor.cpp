// The anchor of the start-up figures: a bare Qt program that shows one frameless 260 x 450 window titled
// "Quorvalen" and a tray icon, and then waits. With "--share-gl" it first asks for the shared OpenGL contexts
// that the program asks for at start-up (for its web-page window), which shows what that request costs.
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--share-gl") == 0) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Quorvalen"));
    window.setGeometry(382, 159, 260, 450);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkBlue);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setToolTip(QStringLiteral("Quorvalen"));
    tray.show();
    window.show();
    return application.exec();
}
