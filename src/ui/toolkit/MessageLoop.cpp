#include "ui/toolkit/MessageLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include <vector>

namespace quorvalen {

namespace {

struct RunningLoop {
    QEventLoop* loop;
    MessageLoopPredicate predicate;
    void* argument;
    bool stopped;
};

/// The running loops of the UI thread, innermost last.
std::vector<RunningLoop*>& runningLoops() {
    static std::vector<RunningLoop*> loops;
    return loops;
}

QEvent::Type checkEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

/// Receives the checks and asks the innermost loop's predicate.
class CheckReceiver : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != checkEventType()) {
            return QObject::event(event);
        }
        std::vector<RunningLoop*>& loops = runningLoops();
        if (!loops.empty()) {
            RunningLoop* innermost = loops.back();
            if (!innermost->stopped && innermost->predicate != nullptr && innermost->predicate(innermost->argument)) {
                innermost->stopped = true;
                innermost->loop->exit(0);
            }
        }
        return true;
    }
};

CheckReceiver* checkReceiver() {
    // Owned by the application object, so it goes with it.
    static QPointer<CheckReceiver> receiver;
    if (receiver.isNull()) {
        receiver = new CheckReceiver;
        receiver->setParent(QCoreApplication::instance());
    }
    return receiver.data();
}

}  // namespace

void postMessageLoopCheck() {
    if (!runningLoops().empty()) {
        QCoreApplication::postEvent(checkReceiver(), new QEvent(checkEventType()));
    }
}

int runMessageLoop(MessageLoopPredicate predicate, void* argument) {
    QEventLoop loop;
    RunningLoop running{&loop, predicate, argument, false};
    std::vector<RunningLoop*>& loops = runningLoops();
    loops.push_back(&running);
    if (predicate != nullptr) {
        postMessageLoopCheck();
    }
    const int code = loop.exec();
    loops.pop_back();
    // The enclosing loop's predicate may have come true while this one ran.
    postMessageLoopCheck();
    return running.stopped ? 0 : code;
}

}  // namespace quorvalen
