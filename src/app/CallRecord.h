#pragma once

#include "app/CallOwner.h"

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quorvalen {

/// One queued call for the UI thread: in order the handler, its log name and the arguments. The arguments are
/// typed copies made when the record is made (on the posting thread), so nothing the poster still holds, such
/// as a view into its read buffer, crosses threads. Move-only: a record is run or dropped exactly once.
class CallRecord {
public:
    CallRecord() = default;

    /// A record that calls `std::invoke(handler, args...)` with the copies, moved in, when run; a member
    /// function takes its object pointer as the first argument. `name` is a string literal (the handler's log
    /// name, "MainForm::rpcOnXmppMessage"); it must outlive the record.
    template <class Handler, class... Args>
    static CallRecord make(CallToken owner, const char* name, Handler&& handler, Args&&... args) {
        using Stored = Invocation<std::decay_t<Handler>, std::decay_t<Args>...>;
        CallRecord record;
        record.owner_ = std::move(owner);
        record.name_ = name;
        record.call_ = std::make_unique<Stored>(std::forward<Handler>(handler), std::forward<Args>(args)...);
        return record;
    }

    const char* name() const { return name_; }
    /// False for an empty record and for one whose owner is gone: such a record is dropped unrun.
    bool isLive() const { return call_ != nullptr && !owner_.expired(); }
    /// Runs the handler once when the record is live; afterwards the record is empty.
    void run() {
        std::unique_ptr<Call> call = std::move(call_);
        if (call != nullptr && !owner_.expired()) {
            call->run();
        }
    }

private:
    struct Call {
        virtual ~Call() = default;
        virtual void run() = 0;
    };

    template <class Handler, class... Stored>
    struct Invocation final : Call {
        template <class H, class... A>
        explicit Invocation(H&& h, A&&... a) : handler(std::forward<H>(h)), arguments(std::forward<A>(a)...) {}
        void run() override {
            std::apply([this](Stored&... values) { std::invoke(handler, std::move(values)...); }, arguments);
        }
        Handler handler;
        std::tuple<Stored...> arguments;
    };

    CallToken owner_;
    const char* name_ = "";
    std::unique_ptr<Call> call_;
};

}  // namespace quorvalen
