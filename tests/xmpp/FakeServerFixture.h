#pragma once

#include "RecordingListener.h"
#include "XmppTestSupport.h"

#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace xmpptest {

/// Tests of an engine signing in to scripted servers: one CA for the program (trusted, with a certificate
/// for "localhost"), and an engine of alice with its recorded events.
class FakeServerFixture : public ::testing::Test {
protected:
    using Adjust = std::function<void(quorvalen::XmppConnectionSettings&)>;

    static void SetUpTestSuite() { ca_ = new TrustedCa(); }
    static void TearDownTestSuite() {
        delete ca_;
        ca_ = nullptr;
    }

    /// Starts the server and a new engine signing in to it with the mode, the settings adjusted first and
    /// the engine prepared before its thread runs.
    void runEngine(testservers::FakeXmppServer& server, const char16_t* mode, const Adjust& adjust = {},
                   const std::function<void(quorvalen::FastXmpp&)>& prepare = {}) {
        ASSERT_TRUE(server.start());
        quorvalen::XmppConnectionSettings settings = aliceAt(server.port(), &network_);
        if (adjust) {
            adjust(settings);
        }
        engine_.reset();
        listener_ = std::make_unique<RecordingListener>();
        engine_ =
            std::make_unique<quorvalen::FastXmpp>(listener_.get(), quorvalen::String(mode), false, settings);
        if (prepare) {
            prepare(*engine_);
        }
        engine_->resume();
    }

    static TrustedCa* ca_;
    ZConnection network_{false};
    std::unique_ptr<RecordingListener> listener_;
    std::unique_ptr<quorvalen::FastXmpp> engine_;
};

inline TrustedCa* FakeServerFixture::ca_ = nullptr;

}  // namespace xmpptest
