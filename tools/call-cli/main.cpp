// call-cli: signs in with the XMPP engine, runs the call engine over that connection, prints every event of
// both as one line on standard output, and places, answers and ends calls as standard input asks once the
// connection is ready (it then announces itself online, with the capabilities of a client that takes calls):
//
//   call <jid> [codec]                   an audio call to a full JID
//   vcall <jid> [audio] [video]          a video call
//   accept [id] [codec]                  answer the incoming call (the latest when no id is given)
//   vaccept [id] [audio] [video]         answer an incoming video call
//   hangup [id]                          end a call (the latest when no id is given)
//   mute on|off, speaker on|off          the microphone and the speaker of the latest call
//   quit                                 sign off (so does the end of the input)
//
// With --capture FILE (a WAV or raw 8 kHz file, played once, then silence) and/or --playback FILE (a WAV file
// that receives what the calls play), calls carry sound through the engine's audio threads; without either
// only the signalling and the candidates' checks run. With --video pattern (the synthetic camera) or
// --video v4l2 (the first camera), video calls carry pictures both ways and the pictures received are
// counted ("pictures <n> <width>x<height>"); the client then also announces video ("video-v1") in its
// presence, so that contacts offer it video calls.
// --stun HOST:PORT and --turn HOST:PORT name the servers the calls learn their public and relayed addresses
// from (spoken to scrambled, as the service's relays are, or as classic STUN with --plain-servers); their
// candidates are announced 1 s and 4 s after the accept. --announce ADDRESS announces another local address
// than --bind's: one nobody answers at leaves the call to the STUN and relayed addresses.
// --device-times FILE writes when each block left the microphone or reached the speaker (monotonic
// microseconds, see TimedAudioDevices.h), for measuring a call's delay between two processes; with
// --audio-trace also each packet sent and queued and each playback turn (queue, target, jitter, shedding).
// --engine-log FILE writes the call engine's log there, each line with the monotonic milliseconds and the
// thread (see EngineLogFile.h).
// The password comes from --password-file or CALL_CLI_PASSWORD, never from the command line. Exit status as
// xmpp-cli's: 0 after quit; 2 credentials refused, 3 certificate not trusted, 4 CAPTCHA, 1 any other end.

#include "CallLineCallback.h"
#include "CliSupport.h"
#include "EngineLogFile.h"
#include "PictureCounter.h"
#include "TimedAudioDevices.h"

#include "call/VandrelContext.h"
#include "call/VandrelManagerWraper.h"
#include "call/VandrelSessionRelay.h"
#include "media/SessionMediaFactory.h"
#include "media/VideoOutput.h"
#include "net/Scrambler.h"
#include "net/ZConnection.h"
#include "platform/devices/FileAudioDeviceFactory.h"
#include "platform/devices/NullAudioDeviceFactory.h"
#include "platform/devices/PatternVideoCapture.h"
#include "platform/devices/V4l2VideoCapture.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/PresenceText.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using quorvalen::String;

const char* const kUsage =
    "usage: call-cli --jid USER@DOMAIN [--host HOST] [--port PORT]\n"
    "                [--encryption tls_if_available|tls_always|ssl_always|no_encryption]\n"
    "                [--ca CA_FILE] [--trust SHA256] [--account TYPE] [--password-file FILE]\n"
    "                [--bind ADDRESS] [--announce ADDRESS] [--scramble-key N] [--auto-answer]\n"
    "                [--stun HOST:PORT] [--turn HOST:PORT] [--plain-servers]\n"
    "                [--capture FILE] [--playback FILE] [--device-times FILE [--audio-trace]]\n"
    "                [--video pattern|v4l2] [--engine-log FILE]\n"
    "The password is read from --password-file or from CALL_CLI_PASSWORD.\n";

using quorvalen::printCliLine;

// Hands the session IQs to the call engine as well as printing them.
class CliListener : public quorvalen::SignInListener {
public:
    void onXmppSession(quorvalen::XmlElement iq) override {
        SignInListener::onXmppSession(iq);
        if (const VandrelSessionRelay* to = relay.load()) {
            to->Relay(iq);
        }
    }
    std::atomic<const VandrelSessionRelay*> relay{nullptr};
};

/// "host:port" into its parts; false unless both are there and the port is a number from 1 to 65535.
bool serverAddress(const std::string& text, std::string* host, std::string* port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    *host = text.substr(0, colon);
    *port = text.substr(colon + 1);
    char* end = nullptr;
    const long number = std::strtol(port->c_str(), &end, 10);
    return !port->empty() && *end == '\0' && number >= 1 && number <= 65535;
}

/// The presence of a client with a camera: the engine's own capabilities with the video extension added.
String videoPresence() {
    String caps = quorvalen::capsElement();
    const String voice(u"voice-v1");
    const int at = caps.indexOf(voice);
    if (at >= 0) {
        caps.replace(at, at + voice.length(), String(u"voice-v1 video-v1"));
    }
    return "<presence><priority>100</priority>" + caps + "</presence>";
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

void runCommand(quorvalen::VandrelManagerWraper& manager, CallLineCallback& callback, const std::string& line,
                bool& quit) {
    const std::vector<std::string> w = words(line);
    if (w.empty()) {
        return;
    }
    auto arg = [&](size_t i, const std::string& fallback) { return w.size() > i ? w[i] : fallback; };
    const String current = String::fromUtf8(callback.current());
    const std::string& verb = w[0];
    if (verb == "quit") {
        quit = true;
    } else if (verb == "call" && w.size() >= 2) {
        printCliLine(
            std::string("call ") +
            (manager.Call_S60(String::fromUtf8(w[1]), String::fromUtf8(arg(2, ""))) ? "queued" : "refused"));
    } else if (verb == "vcall" && w.size() >= 2) {
        const bool queued = manager.VCall_S60(String::fromUtf8(w[1]), String::fromUtf8(arg(2, "PCMU")),
                                              String::fromUtf8(arg(3, "H263")));
        printCliLine(std::string("vcall ") + (queued ? "queued" : "refused"));
    } else if (verb == "accept") {
        const String id = w.size() >= 2 ? String::fromUtf8(w[1]) : current;
        printCliLine("accept " + std::to_string(manager.Accept(id, String::fromUtf8(arg(2, "")))));
    } else if (verb == "vaccept") {
        const String id = w.size() >= 2 ? String::fromUtf8(w[1]) : current;
        printCliLine("vaccept " + std::to_string(manager.VAccept(id, String::fromUtf8(arg(2, "PCMU")),
                                                                 String::fromUtf8(arg(3, "H263")))));
    } else if (verb == "hangup") {
        const String id = w.size() >= 2 ? String::fromUtf8(w[1]) : current;
        printCliLine("hangup " + std::to_string(manager.Terminate(id)));
    } else if ((verb == "mute" || verb == "speaker") && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        const bool on = w[1] == "on";
        const bool done =
            verb == "mute" ? manager.MuteMicrophone(current, on) : manager.MuteSpeaker(current, !on);
        printCliLine(verb + " " + (done ? w[1] : "no-call"));
    } else {
        std::cerr << "call-cli: not a command: " << verb << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options = {{"--encryption", "tls_if_available"},
                                                  {"--account", "Jabber"}};
    bool autoAnswer = false;
    bool plainServers = false;
    bool audioTrace = false;
    if (!quorvalen::parseCliArguments(
            argc, argv,
            {{"--auto-answer", &autoAnswer}, {"--plain-servers", &plainServers}, {"--audio-trace", &audioTrace}},
            options) ||
        (audioTrace && options["--device-times"].empty())) {
        std::cerr << kUsage;
        return 64;
    }
    std::string stunHost;
    std::string stunPort;
    std::string turnHost;
    std::string turnPort;
    if ((!options["--stun"].empty() && !serverAddress(options["--stun"], &stunHost, &stunPort)) ||
        (!options["--turn"].empty() && !serverAddress(options["--turn"], &turnHost, &turnPort))) {
        std::cerr << "call-cli: a server is HOST:PORT\n" << kUsage;
        return 64;
    }
    quorvalen::XmppConnectionSettings settings;
    if (!quorvalen::readCliAccount(options, "CALL_CLI_PASSWORD", settings)) {
        std::cerr << kUsage;
        return 64;
    }
    if (!options["--scramble-key"].empty()) {
        SetScrambleKey(static_cast<uint8_t>(std::atoi(options["--scramble-key"].c_str())));
    }
    std::unique_ptr<EngineLogFile> engineLog;
    if (!options["--engine-log"].empty()) {
        engineLog = std::make_unique<EngineLogFile>(options["--engine-log"]);
        if (!engineLog->IsOpen()) {
            std::cerr << "call-cli: cannot write " << options["--engine-log"] << "\n";
            return 64;
        }
    }
    // The engine logs only through a logger; without a log host it sends nothing and writes the lines to the
    // debug output, which the engine log file takes.
    ZConnection network(engineLog != nullptr, "", "");
    network.SetSTUNServer(stunHost.c_str(), stunPort.c_str());
    network.SetTURNServer(turnHost.c_str(), turnPort.c_str());
    settings.programVersion = String::fromUtf8(QUORVALEN_VERSION);
    settings.machineId = u"call-cli";
    settings.network = &network;

    VandrelContext context(&network);
    context.SetScrambledServers(!plainServers);
    // Sound between the files given, else silence in and nothing out.
    FileAudioDeviceFactory audioFiles;
    NullAudioDeviceFactory noSound;
    SessionMediaFactory media;
    const bool sound = !options["--capture"].empty() || !options["--playback"].empty();
    audioFiles.SetCaptureFile(options["--capture"]);
    audioFiles.SetPlaybackFile(options["--playback"]);
    std::unique_ptr<VideoCaptureFactory> cameras;
    PictureCounter pictures(printCliLine);
    VideoOutput view;
    const std::string camera = options["--video"];
    if (camera == "pattern") {
        cameras = std::make_unique<PatternVideoCaptureFactory>();
    } else if (camera == "v4l2") {
        cameras = std::make_unique<V4l2VideoCaptureFactory>();
    } else if (!camera.empty()) {
        std::cerr << kUsage;
        return 64;
    }
    if (cameras != nullptr) {
        view.SetSink(&pictures);
        media.SetVideoDevices({cameras.get(), nullptr, &view});
    }
    std::unique_ptr<TimedAudioDeviceFactory> timed;
    if (!options["--device-times"].empty()) {
        timed = std::make_unique<TimedAudioDeviceFactory>(audioFiles, options["--device-times"]);
        if (!timed->IsOpen()) {
            std::cerr << "call-cli: cannot write " << options["--device-times"] << "\n";
            return 64;
        }
        if (audioTrace) {
            media.SetAudioTrace(timed.get());
        }
    }
    if (sound || cameras != nullptr) {
        AudioDeviceFactory* audio = &noSound;
        if (sound) {
            audio = timed != nullptr ? static_cast<AudioDeviceFactory*>(timed.get()) : &audioFiles;
        }
        context.SetDeviceFactory(audio);
        context.SetMediaFactory(&media);
    }
    if (!options["--bind"].empty()) {
        context.SetBindAddress(options["--bind"]);
    }
    const std::string announced = !options["--announce"].empty() ? options["--announce"] : options["--bind"];
    if (!announced.empty()) {
        context.SetAddressSource([announced] { return std::vector<std::string>{announced}; });
    }
    std::atomic<quorvalen::VandrelManagerWraper*> answering{nullptr};
    std::mutex answerersMutex;
    std::vector<std::thread> answerers;
    CallLineCallback callback(printCliLine, [&](const std::string& id, bool video) {
        // Answered from a thread of its own: the engine is inside its parser and must not be re-entered.
        quorvalen::VandrelManagerWraper* manager = answering.load();
        if (autoAnswer && manager != nullptr) {
            std::lock_guard<std::mutex> lock(answerersMutex);
            answerers.emplace_back([manager, id, video] {
                const int accepted = video ? manager->VAccept(String::fromUtf8(id), u"PCMU", u"H263")
                                           : manager->Accept(String::fromUtf8(id), u"");
                printCliLine("auto-answer " + std::to_string(accepted));
            });
        }
    });
    printCliLine(std::string("call-cli: calls carry ") + (sound ? "sound" : "no sound") +
                 (cameras != nullptr ? " and video" : ""));

    CliListener listener;
    quorvalen::FastXmpp engine(&listener, String::fromUtf8(options["--encryption"]), false, settings);
    callback.setEngine(&engine);
    auto manager = std::make_unique<quorvalen::VandrelManagerWraper>(context, &callback);
    VandrelSessionRelay relay(
        [&](const ZString& text, const ZString& iqId, const ZString& from, const ZString& to) {
            manager->VandrelManager::OnSession(text, iqId, from, to);
        });
    listener.relay = &relay;
    answering = manager.get();
    engine.resume();

    const bool quit = quorvalen::runCliInput(
        listener,
        [&] {
            // Online with its capabilities, so contacts see a resource that takes calls.
            engine.sendInitialPresence(String());
            if (cameras != nullptr) {
                engine.sendRaw(videoPresence());
            }
            // The full JID others call this client at.
            printCliLine("jid " + engine.getFullJid().toUtf8());
        },
        [&](const std::string& line, bool& stop) { runCommand(*manager, callback, line, stop); });
    answering = nullptr;
    auto joinAnswerers = [&] {
        std::lock_guard<std::mutex> lock(answerersMutex);
        for (std::thread& answerer : answerers) {
            answerer.join();
        }
    };
    if (quit) {
        engine.stop();
        engine.join();
        listener.relay = nullptr;
        joinAnswerers();
        manager.reset();
        printCliLine("result 0");
        return 0;
    }
    engine.join();
    listener.relay = nullptr;
    joinAnswerers();
    manager.reset();
    printCliLine("result " + std::to_string(listener.code.load()));
    return quorvalen::cliExitStatus(listener.code);
}
