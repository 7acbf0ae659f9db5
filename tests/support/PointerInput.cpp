#include "support/PointerInput.h"

#include "support/TestSupport.h"

#include <QCursor>

#include <chrono>

namespace testsupport {

bool xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runCommand(argv, std::chrono::milliseconds(10000)) == 0;
}

bool movePointer(QPoint point) {
    if (QCursor::pos() == point) {
        return true;
    }
    return xdotool({"mousemove", "--sync", std::to_string(point.x()), std::to_string(point.y())});
}

bool clickAt(QPoint point) {
    return movePointer(point) && xdotool({"click", "1"});
}

}  // namespace testsupport
