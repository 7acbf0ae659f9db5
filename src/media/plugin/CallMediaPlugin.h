#pragma once

#include <functional>
#include <string>

class QImage;
class QObject;
class VandrelMediaFactory;

/// The call's media engine as a plug-in: the codecs, the echo canceller and the cameras, with the
/// libraries they need (libavcodec, libavutil, libspeex, libv4l2, the WebRTC audio processing), live in
/// `quorvalen-media.so` beside the program, which loads it when its first call session is made
/// (`CallMediaLoader`), so that a start maps none of them. This header is all the two sides share; the
/// plug-in is built with the program and only loaded by the program it was built with.

/// What the program hands the engine: the UI-thread object that the pictures are posted to, with the
/// handlers that show the camera's and the peer's pictures there; the handler that keeps a camera's
/// failure (called on the video send thread before the video error is reported); and whether the cameras
/// are the synthetic pattern (tests) instead of the V4L2 devices, found in `cameraFolder` ("/dev" when
/// empty; another folder in tests).
struct CallMediaSetup {
    QObject* receiver = nullptr;
    std::function<void(const QImage&)> showLocal;
    std::function<void(const QImage&)> showPeer;
    std::function<void(const std::string&)> cameraFailed;
    bool patternCamera = false;
    std::string cameraFolder;
};

/// The loaded engine: the media factory the program's call engine takes, with the devices behind it.
/// Ownership: the program owns it (made by the plug-in's entry point, destroyed by `delete`) and destroys
/// it after every session made from its factory; a picture being handed over finishes first.
class CallMediaEngine {
public:
    virtual ~CallMediaEngine() = default;
    virtual VandrelMediaFactory& Factory() = 0;
};

/// The plug-in's entry point, looked up by this name; a new version of this header gets a new name, so a
/// stale plug-in is refused instead of called.
using MakeCallMediaEngine = CallMediaEngine*(const CallMediaSetup& setup);
inline constexpr char kCallMediaEntryPoint[] = "quorvalen_make_call_media_2";
/// The plug-in's file name, in the program's folder.
inline constexpr char kCallMediaPluginFile[] = "quorvalen-media.so";
