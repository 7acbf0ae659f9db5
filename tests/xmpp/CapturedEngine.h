#pragma once

#include "RecordingListener.h"
#include "XmppTestSupport.h"

#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace xmpptest {

/// An engine of the account whose stream is connected (without TLS or any negotiation) to a server that
/// records every byte, so each sender's text can be read back exactly as it went out.
class CapturedEngine {
public:
    explicit CapturedEngine(const char16_t* account = u"Jabber",
                            const char16_t* username = u"alice@localhost") {
        EXPECT_TRUE(server_.start());
        quorvalen::XmppConnectionSettings settings = xmpptest::aliceAt(server_.port(), &network_);
        settings.account = account;
        settings.username = username;
        engine_ = std::make_unique<quorvalen::FastXmpp>(&listener_, quorvalen::String(u"no_encryption"),
                                                        false, settings);
        raw_ = engine_.get();
        EXPECT_EQ(raw_->stream().connection().connect(
                      u"127.0.0.1", quorvalen::String::number(server_.port()), false, quorvalen::String()),
                  0);
    }

    quorvalen::FastXmpp& engine() { return *raw_; }
    /// Hands the engine to an owner that wraps it (the controller's port); `engine` and `sent` go on
    /// working while that owner keeps it.
    std::unique_ptr<quorvalen::FastXmpp> takeEngine() { return std::move(engine_); }
    RecordingListener& listener() { return listener_; }

    /// What the engine wrote since the last call: a marker is written behind it and waited for.
    std::string sent() {
        std::string marker = "<marker n='" + std::to_string(++markers_) + "'/>";
        EXPECT_TRUE(raw_->sendRaw(quorvalen::String::fromUtf8(marker)));
        EXPECT_TRUE(server_.waitReceived(marker, std::chrono::seconds(5)));
        std::string all = server_.received();
        size_t end = all.find(marker, consumed_);
        if (end == std::string::npos) {
            return "(marker missing)";
        }
        std::string text = all.substr(consumed_, end - consumed_);
        consumed_ = end + marker.size();
        return text;
    }

    /// As `sent`, with the value of the first id attribute replaced by "ID" and returned through id.
    std::string sentWithId(quorvalen::String& id) {
        std::string text = sent();
        size_t start = text.find(" id='");
        if (start != std::string::npos) {
            start += 5;
            size_t end = text.find('\'', start);
            id = quorvalen::String::fromUtf8(text.substr(start, end - start));
            text.replace(start, end - start, "ID");
        }
        return text;
    }

private:
    testservers::FakeXmppServer server_;
    ZConnection network_{false};
    RecordingListener listener_;
    std::unique_ptr<quorvalen::FastXmpp> engine_;
    quorvalen::FastXmpp* raw_ = nullptr;
    size_t consumed_ = 0;
    int markers_ = 0;
};

}  // namespace xmpptest
