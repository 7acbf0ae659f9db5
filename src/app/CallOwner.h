#pragma once

#include <memory>

namespace quorvalen {

/// Marks the lifetime of an object that receives call records (see `CallQueue`). The object keeps one
/// `CallOwner` as a member and hands out tokens; a record posted with a token runs only while that owner is
/// alive, so a destroyed object receives nothing that was queued for it.
///
/// Thread rules: construct and destroy on the UI thread (where records run). `token()` may be called on any
/// thread while the owner is alive; tokens are plain values that any thread may copy, keep and post with, even
/// after the owner is gone.
class CallOwner {
public:
    /// A weak reference to an owner's lifetime; a default token belongs to no owner and never runs a record.
    class Token {
    public:
        Token() = default;
        /// True once the owner is destroyed (always true for a default token).
        bool expired() const { return alive_.expired(); }

    private:
        friend class CallOwner;
        explicit Token(std::weak_ptr<const void> alive) : alive_(std::move(alive)) {}
        std::weak_ptr<const void> alive_;
    };

    CallOwner() : alive_(std::make_shared<char>(0)) {}
    CallOwner(const CallOwner&) = delete;
    CallOwner& operator=(const CallOwner&) = delete;
    ~CallOwner() = default;

    Token token() const { return Token(alive_); }

private:
    std::shared_ptr<const void> alive_;
};

using CallToken = CallOwner::Token;

}  // namespace quorvalen
