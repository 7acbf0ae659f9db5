#include "ProgramStart.h"

#include "app/CrashHandler.h"
#include "app/DataFolderPreparation.h"
#include "app/DiagnosticLog.h"
#include "app/InstanceLock.h"
#include "app/InstanceServer.h"
#include "app/ProgramRestart.h"
#include "app/QuitSignals.h"
#include "app/RuntimeFolder.h"
#include "app/Switches.h"
#include "base/FileSystem.h"
#include "base/ProgramInfo.h"
#include "base/TextUtils.h"
#include "platform/Autostart.h"
#include "platform/GuiPlatformCheck.h"
#include "platform/MachineId.h"
#include "ui/toolkit/MessageLoop.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace quorvalen {

namespace {

constexpr int kFailureStatus = 1;
/// How long a start waits for an instance that is ending (after "/install", or the crashed or updated
/// process a "/restart" replaces) to let go of the instance lock.
constexpr std::chrono::seconds kTakeOverWait{10};
constexpr std::chrono::seconds kShowRequestWait{5};

enum class InstanceClaim { Owned, HandedOver, NotOwned };

/// Takes the instance lock, or hands over to the instance that holds it. `showRunning` is false for
/// "/restart", which waits for the ending instance instead of showing it.
InstanceClaim claimInstance(InstanceLock& lock, bool showRunning) {
    if (lock.socketPath().empty()) {
        std::fprintf(stderr, "Quorvalen: %s; running without the one-instance check\n", lock.error().c_str());
        return InstanceClaim::NotOwned;
    }
    const auto deadline = std::chrono::steady_clock::now() + kTakeOverWait;
    for (;;) {
        if (lock.tryTake()) {
            return InstanceClaim::Owned;
        }
        // An instance that holds the lock but does not answer is ending; its lock goes with its process.
        if (showRunning && sendInstanceRequest(lock.socketPath(), "show", kShowRequestWait)) {
            return InstanceClaim::HandedOver;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "Quorvalen: the running instance did not let go of %s\n",
                         lock.socketPath().c_str());
            return InstanceClaim::NotOwned;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void reportToStandardError(const String& message) {
    std::fprintf(stderr, "%s\n", message.toUtf8().c_str());
}

/// A start-up error once the application object exists: standard error, then the message box.
int failStartup(const StartupHooks& hooks, const String& message) {
    reportToStandardError(message);
    if (hooks.showStartupError) {
        hooks.showStartupError(message);
    }
    return kFailureStatus;
}

/// Argument storage for the application object, which keeps pointers to it for its whole life.
struct ArgumentVector {
    explicit ArgumentVector(const std::vector<std::string>& arguments) : strings(arguments) {
        for (std::string& argument : strings) {
            pointers.push_back(argument.data());
        }
        pointers.push_back(nullptr);
        count = static_cast<int>(strings.size());
    }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
    int count = 0;
};

}  // namespace

void deleteOldExecutable() {
    const String program = moduleFilePath();
    if (program.isEmpty()) {
        return;
    }
    const String old = program + "_old";
    if (fileSize(old) > 0) {
        deleteFile(old);
    }
}

int runProgram(const std::vector<std::string>& arguments, const StartupHooks& hooks) {
    const int64_t startUtc = hooks.startUtc != 0 ? hooks.startUtc : static_cast<int64_t>(std::time(nullptr));
    setMachineId(computeMachineId());
    const Switches switches(arguments);
    const String programPath = moduleFilePath();
    InstanceLock instance(expectedDataFolder().toUtf8());

    bool checkInstance = !switches.has("/restart") && !switches.has("/clone");
    if (switches.has("/install")) {
        closeOtherInstances(instance.socketPath());
        setAutostart(programPath + " /autorun", "quorvalen");
        checkInstance = true;
    } else if (switches.has("/uninstall")) {
        closeOtherInstances(instance.socketPath());
        deleteDataFolder();
        removeAutostart("quorvalen");
        return 0;
    }
    if (checkInstance) {
        if (claimInstance(instance, true) == InstanceClaim::HandedOver) {
            return 0;
        }
    } else if (switches.has("/restart")) {
        // The process being replaced still holds the lock while it ends; take the socket over after it.
        claimInstance(instance, false);
    }

    // The window system: checked first, because Qt ends the process when its platform cannot start.
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform == nullptr || platform[0] == '\0') {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    std::string reason;
    if (const int code = checkGuiPlatform(reason); code != 0) {
        std::fprintf(stderr, "Quorvalen cannot start: %s\n", reason.c_str());
        reportToStandardError(
            fillTextPlaceholders("GdiplusStartup failed.\nError code: 1001/%TEXT%", String::number(code)));
        return kFailureStatus;
    }
    // Started outside a desktop session (a private Xvfb, an ssh shell) there is no runtime folder, and Qt
    // would pick one of its own and complain.
    provideRuntimeFolder();
    ArgumentVector argv(arguments);
    std::unique_ptr<QCoreApplication> application = hooks.makeApplication(argv.count, argv.pointers.data());
    if (!application) {
        std::fprintf(stderr, "Quorvalen cannot start: no application object\n");
        return kFailureStatus;
    }
    // Hiding the main window in the notification area must not end the program.
    if (auto* gui = qobject_cast<QGuiApplication*>(application.get())) {
        gui->setQuitOnLastWindowClosed(false);
    }

    if (const int code = prepareDataFolder(); code != 0) {
        return failStartup(hooks,
                           fillTextPlaceholders("Couldn't find needed folders/files or there is no access to "
                                                "them.\nError code: 1003/%TEXT%",
                                                String::number(code)));
    }
    // Only the instance that holds the lock knows that no other one is writing in the data folder.
    if (instance.owned()) {
        removeStaleTemporaryFiles();
    }
    installCrashHandler(startUtc);
    collectDiagnosticLog();

    std::unique_ptr<MainFormControl> mainForm = hooks.createMainForm ? hooks.createMainForm() : nullptr;
    if (!mainForm || !mainForm->hasMainWindow()) {
        return failStartup(hooks, "Create main window failed.\nError code: 1004");
    }
    MainFormControl* form = mainForm.get();
    std::unique_ptr<InstanceServer> server;
    if (instance.owned()) {
        server = std::make_unique<InstanceServer>(
            instance.takeListener(), [form] { form->bringToFront(); }, [form] { form->runExitCommand(); });
    }
    // The desktop ending the session asks as the Exit command does, so calls and the connection end in order.
    auto quitSignals = std::make_unique<QuitSignals>([form] { form->runExitCommand(); });
    deleteOldExecutable();
    mainForm->showMainWindow();
    const int status = runMessageLoop(nullptr, nullptr);
    // A second request (a session's logout may send its signal more than once) must not cut the end short.
    quitSignals->ignoreFurther();
    quitSignals.reset();
    server.reset();
    mainForm.reset();
    // After an update: the controller has run Exit and is gone; the new program takes this process over.
    if (restartRequested()) {
        execRestart(programPath);
    }
    return status;
}

}  // namespace quorvalen
