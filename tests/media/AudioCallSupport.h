#pragma once

#include "call/ManagerPair.h"
#include "call/NullVandrelCallback.h"
#include "call/VandrelSession.h"
#include "media/SessionMedia.h"
#include "media/SessionMediaFactory.h"
#include "net/STUNMessage.h"
#include "net/Scrambler.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace audiotest {

/// Makes the engine's real session media and remembers the last one made, so a test reaches its threads.
class RecordingMediaFactory : public VandrelMediaFactory {
public:
    std::unique_ptr<VandrelMedia> CreateMedia(VandrelSession& session) override {
        std::unique_ptr<VandrelMedia> media = real_.CreateMedia(session);
        last.store(static_cast<SessionMedia*>(media.get()));
        return media;
    }
    /// See `SessionMediaFactory::SetSendLoop`.
    void SetSendLoop(bool on) { real_.SetSendLoop(on); }
    std::atomic<SessionMedia*> last{nullptr};

private:
    SessionMediaFactory real_;
};

/// Counts the established callbacks and runs a hook inside them (on the receive thread, session mutex
/// held).
class EstablishedCallback : public NullVandrelCallback {
public:
    void OnIncomingEstablished(const ZString&, const ZString&) override { established(); }
    void OnOutgoingEstablished(const ZString&, const ZString&) override { established(); }
    ZString GetJid() override { return "me@example.org/r"; }

    std::atomic<int> count{0};
    std::function<void()> hook;

private:
    void established() {
        if (hook) {
            hook();
        }
        ++count;
    }
};

inline std::string bytesOf(const ZString& datagram) {
    return std::string(datagram.data, static_cast<size_t>(datagram.length));
}

/// A binding request (or answer) with the user name, scrambled when asked.
inline std::string stunMessage(uint16_t type, const std::string& username, bool scrambled,
                               const STUNMessage* answering = nullptr) {
    STUNMessage message(type);
    if (answering != nullptr) {
        message.CopyTransactionId(*answering);
    }
    message.AddUsername(username.c_str());
    if (scrambled) {
        ScrambleDatagram(message.data, message.length);
    }
    return bytesOf(message);
}

/// A received check, unscrambled; scrambled tells how it came.
inline STUNMessage readCheck(const std::string& datagram, bool* scrambled = nullptr) {
    ZString bytes(datagram.data(), static_cast<int>(datagram.size()));
    if (scrambled != nullptr) {
        *scrambled = IsScrambled(bytes.data, bytes.length);
    }
    UnscrambleDatagram(bytes.data, bytes.length);
    return STUNMessage(bytes);
}

/// The answer a well-behaved peer gives to a check: same id and user name, scrambled like the check.
inline std::string pongFor(const std::string& check) {
    bool scrambled = false;
    const STUNMessage request = readCheck(check, &scrambled);
    ZString username(STUNMessage::kCapacity);
    request.GetUsername(&username);
    return stunMessage(STUNMessage::kBindingResponse, username.c_str(), scrambled, &request);
}

}  // namespace audiotest
