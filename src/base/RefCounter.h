#pragma once

#include <atomic>
#include <utility>

namespace quorvalen {

/// Base of objects shared through counted references (`CountedRef`). A counted object is created with
/// count 1, which the first reference adopts. The count is atomic: references travel between threads
/// (parsed rosters go from the connection thread to the UI thread).
class RefCounter {
public:
    RefCounter() = default;
    RefCounter(const RefCounter&) : count_(1) {}
    RefCounter& operator=(const RefCounter&) { return *this; }
    virtual ~RefCounter() = default;

    void addRef() { count_.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; deletes the object when it was the last. Returns true when it deleted.
    bool release() {
        if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
            return true;
        }
        return false;
    }
    int refCount() const { return count_.load(std::memory_order_acquire); }

private:
    std::atomic<int> count_{1};
};

/// Counted reference to a RefCounter-derived object. Taking a raw pointer adopts the count the object
/// was created with; copies add a reference; the last release deletes the object through its virtual
/// destructor. One reference object is used by one thread at a time; different references to the same
/// object may live on different threads.
template <typename T>
class CountedRef {
public:
    CountedRef() = default;
    explicit CountedRef(T* adopted) : object_(adopted) {}
    CountedRef(const CountedRef& other) : object_(other.object_) {
        if (object_ != nullptr) {
            object_->addRef();
        }
    }
    CountedRef(CountedRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    CountedRef& operator=(const CountedRef& other) {
        if (other.object_ != object_) {
            if (other.object_ != nullptr) {
                other.object_->addRef();
            }
            T* old = std::exchange(object_, other.object_);
            if (old != nullptr) {
                old->release();
            }
        }
        return *this;
    }
    CountedRef& operator=(CountedRef&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
            if (old != nullptr) {
                old->release();
            }
        }
        return *this;
    }
    ~CountedRef() {
        if (object_ != nullptr) {
            object_->release();
        }
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    friend bool operator==(const CountedRef& a, const CountedRef& b) { return a.object_ == b.object_; }
    friend bool operator<(const CountedRef& a, const CountedRef& b) { return a.object_ < b.object_; }

private:
    T* object_ = nullptr;
};

}  // namespace quorvalen
