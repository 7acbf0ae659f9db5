#pragma once
// What the UI-thread benches read besides their timers: when a key posted behind the work reached its
// window, and how much of the heap is in use.

#include <QEvent>
#include <QObject>

#include <malloc.h>

#include <chrono>
#include <cstddef>

namespace bench {

/// Notes when the watched object receives a key press.
class KeySeen : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            at = std::chrono::steady_clock::now();
            seen = true;
        }
        return false;
    }
    std::chrono::steady_clock::time_point at;
    bool seen = false;
};

/// The heap's bytes in use, after freed memory went back to the system.
inline std::size_t heapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

}  // namespace bench
