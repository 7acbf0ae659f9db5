// The program's entry point: start-up with the parts that need Qt Widgets, which the controller leaves to it.
#include "app/ProgramStart.h"
#include "app/StartupHooks.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/views/ProgramMainForm.h"

#include <QApplication>

#include <ctime>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace quorvalen;
    StartupHooks hooks;
    hooks.startUtc = static_cast<int64_t>(std::time(nullptr));
    hooks.makeApplication = [](int& count, char** values) -> std::unique_ptr<QCoreApplication> {
        return std::make_unique<QApplication>(count, values);
    };
    hooks.showStartupError = [](const String& message) { errorBox(message, String(u"Quorvalen"), nullptr); };
    hooks.createMainForm = []() -> std::unique_ptr<MainFormControl> { return std::make_unique<ProgramMainForm>(); };
    return runProgram(std::vector<std::string>(argv, argv + argc), hooks);
}
