// A stand-in for the program's entry point: runs the real start-up with a small main form whose window is
// titled "Quorvalen", and reports what happens to it on standard output, one line per event, for the
// start-up tests to read. Environment:
//   PROBE_START_HIDDEN=1    the window stays hidden when start-up shows it (as if closed to the tray)
//   PROBE_NO_WINDOW=1       the main form has no window (start-up error 1004)
//   PROBE_CRASH=segv|abort|terminate|two-threads   crash once the window is shown (not with "/restart")
//   PROBE_START_AGE=<s>     the process counts as started that many seconds ago
//   PROBE_MARKER=<path>     a process started with "/restart" writes its pid there and ends
//   PROBE_UPDATE_RESTART=<path>  once shown (not with "/restart"), writes its pid there, asks for the
//                           restart after an update and ends its message loop
//   PROBE_SCREENSHOT=<name> the shown window or the error box is saved as a screenshot of that name
//   PROBE_HOLD_END=<path>   once its message loop has ended, the main form says "ending" and waits (30 s at
//                           most) until that file exists before it goes
#include "support/Screenshots.h"

#include "app/MainFormControl.h"
#include "app/ProgramRestart.h"
#include "app/ProgramStart.h"
#include "base/DataFolders.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void say(const std::string& line) {
    std::printf("probe: %s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

// Not static and not inlined, so the crash report's backtrace can name it.
extern "C" __attribute__((noinline)) void probeCrashHere(int how) {
    if (how == 1) {
        std::abort();
    }
    if (how == 2) {
        std::terminate();
    }
    // A wild write: not null, so only the hardware catches it.
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
}

namespace {

void crash(const std::string& kind) {
    if (kind == "two-threads") {
        // The second thread faults as soon as the first one's report has been started, so both threads are
        // in the handler together: one must finish its report before the next one writes.
        const std::string crashes = quorvalen::crashesFolder().toUtf8();
        struct stat before {};
        stat(crashes.c_str(), &before);
        std::thread second([crashes, before] {
            for (;;) {
                struct stat now {};
                if (stat(crashes.c_str(), &now) == 0 && (now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                                                         now.st_mtim.tv_nsec != before.st_mtim.tv_nsec)) {
                    probeCrashHere(0);
                }
            }
        });
        std::thread first([] { probeCrashHere(0); });
        first.join();
        second.join();
        return;
    }
    probeCrashHere(kind == "abort" ? 1 : kind == "terminate" ? 2 : 0);
}

class ProbeMainForm : public quorvalen::MainFormControl {
public:
    explicit ProbeMainForm(bool restarted) : restarted_(restarted) {
        if (environment("PROBE_NO_WINDOW") == "1") {
            return;
        }
        window_ = std::make_unique<QWidget>();
        window_->setObjectName("probeMainWindow");
        window_->setWindowTitle("Quorvalen");
        window_->resize(260, 120);
        auto* layout = new QVBoxLayout(window_.get());
        auto* label = new QLabel(QString("Start-up probe, pid %1").arg(getpid()), window_.get());
        label->setObjectName("probeLabel");
        layout->addWidget(label);
    }
    ~ProbeMainForm() override {
        const std::string hold = environment("PROBE_HOLD_END");
        if (hold.empty()) {
            return;
        }
        say("ending");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (access(hold.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    bool hasMainWindow() const override { return window_ != nullptr; }
    void showMainWindow() override {
        if (environment("PROBE_START_HIDDEN") != "1") {
            window_->show();
        }
        say(std::string("started visible=") + (window_->isVisible() ? "1" : "0") + " shared-gl=" +
            (QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts) ? "1" : "0"));
        if (!environment("PROBE_SCREENSHOT").empty() && window_->isVisible()) {
            saveScreenshotOnceExposed(0);
        }
        if (restarted_ && !environment("PROBE_MARKER").empty()) {
            std::ofstream(environment("PROBE_MARKER")) << getpid() << "\n";
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            return;
        }
        if (restarted_) {
            say("running with /restart, pid " + std::to_string(getpid()));
        }
        if (!restarted_ && !environment("PROBE_UPDATE_RESTART").empty()) {
            std::ofstream(environment("PROBE_UPDATE_RESTART")) << getpid() << "\n";
            quorvalen::requestRestart();
            say("restart requested");
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            return;
        }
        const std::string kind = environment("PROBE_CRASH");
        if (!kind.empty() && !restarted_) {
            QTimer::singleShot(0, [kind] { crash(kind); });
        }
    }
    void bringToFront() override {
        window_->showNormal();
        window_->raise();
        window_->activateWindow();
        say(std::string("front visible=") + (window_->isVisible() ? "1" : "0"));
    }
    void runExitCommand() override {
        say("exit command");
        QCoreApplication::exit(0);
    }

private:
    /// On an X server the window is taken from the screen, so it must have been mapped and painted first.
    void saveScreenshotOnceExposed(int attempt) {
        QWindow* handle = window_->windowHandle();
        if ((handle == nullptr || !handle->isExposed()) && attempt < 250) {
            QTimer::singleShot(20, [this, attempt] { saveScreenshotOnceExposed(attempt + 1); });
            return;
        }
        window_->repaint();
        testsupport::saveScreenshot(window_.get(), QString::fromStdString(environment("PROBE_SCREENSHOT")));
    }

    bool restarted_;
    std::unique_ptr<QWidget> window_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    bool restarted = false;
    for (const std::string& argument : arguments) {
        restarted = restarted || argument == "/restart";
    }
    quorvalen::StartupHooks hooks;
    hooks.makeApplication = [](int& count, char** values) -> std::unique_ptr<QCoreApplication> {
        auto application = std::make_unique<QApplication>(count, values);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        return application;
    };
    hooks.showStartupError = [](const quorvalen::String& message) {
        say("startup error");
        QMessageBox box(QMessageBox::Critical, "Quorvalen", QString::fromStdString(message.toUtf8()));
        box.setObjectName("startupErrorBox");
        // The probe runs unattended: the box closes itself once it has been seen (and saved).
        QTimer::singleShot(0, &box, [&box] {
            if (!environment("PROBE_SCREENSHOT").empty()) {
                testsupport::saveScreenshot(&box, QString::fromStdString(environment("PROBE_SCREENSHOT")));
            }
            box.accept();
        });
        box.exec();
    };
    hooks.createMainForm = [restarted]() -> std::unique_ptr<quorvalen::MainFormControl> {
        return std::make_unique<ProbeMainForm>(restarted);
    };
    const std::string age = environment("PROBE_START_AGE");
    if (!age.empty()) {
        hooks.startUtc = static_cast<int64_t>(std::time(nullptr)) - std::stoll(age);
    }
    const int status = quorvalen::runProgram(arguments, hooks);
    say("ended status=" + std::to_string(status));
    return status;
}
