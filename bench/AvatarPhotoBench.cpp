// A contact's vCard with a 4096 x 4096 PNG photo (one colour with a gradient band; counter photo_kb):
// - BM_ConnectionThreadVCard: what the connection's thread does with it, as `MainForm::onXmppVCard` does: the
//   photo text and a copy of the vCard handed to the photo worker (the worker's own time not counted);
// - BM_StorePhoto: the worker's part, `saveAvatarPhoto`: the photo written and its three squares made from
//   one decoding, scaled while it decodes;
// - the anchor, BM_StorePhotoPerSquare: what the connection's thread did before, the photo written and
//   each square scaled from its own full-size decoding (`scaleImageFile` three times).
// A contact's vCard through the controller (`MainForm` without windows), as the program handles it: the
// connection's thread hands it over (`onXmppVCard`), the photo worker stores or refuses the photo, and the
// UI thread runs the event that follows. BM_VCardUiThread/0 times the UI thread's part for a photo of
// 16384 x 16384 pixels (a 780 KB PNG), which is refused; BM_VCardUiThread/1, the anchor, for a 96 x 96
// photo, which is stored. Counters: the connection thread's part (connection_ms), the worker's until the
// event is posted (worker_ms), and how far the process's resident memory peaked above where it stood
// (peak_growth_kb).
#include "app/AvatarPhotoWorker.h"
#include "app/CallQueue.h"
#include "app/MainForm.h"
#include "app/MainFormServices.h"
#include "base/Base64.h"
#include "base/DataFolders.h"
#include "base/ReplacementFile.h"
#include "base/Sha1.h"
#include "base/XmlDocument.h"
#include "data/AvatarFiles.h"
#include "data/AvatarStore.h"
#include "data/Settings.h"
#include "platform/Image.h"
#include "platform/QtText.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/QtTimerSource.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quorvalen;

namespace {

/// The photo's bytes.
const std::string& photo() {
    static const std::string bytes = [] {
        QImage picture(4096, 4096, QImage::Format_RGB32);
        picture.fill(qRgb(40, 90, 210));
        QPainter painter(&picture);
        QLinearGradient band(0, 0, 4096, 0);
        band.setColorAt(0, Qt::white);
        band.setColorAt(1, Qt::black);
        painter.fillRect(0, 1800, 4096, 400, band);
        painter.end();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return buffer.data().toStdString();
    }();
    return bytes;
}

/// The photo as a vCard carries it: base64 in lines of 76 characters.
const String& photoText() {
    static const String text = [] {
        const String encoded = base64EncodeString(String::fromBytes(photo()));
        String folded;
        for (int at = 0; at < encoded.length(); at += 76) {
            folded += encoded.substring(at, at + 76) + String(u"\r\n");
        }
        return folded;
    }();
    return text;
}

void BM_ConnectionThreadVCard(benchmark::State& state) {
    const XmlDocument vCard(
        String(u"<vCard xmlns='vcard-temp'><FN>Bob Stone</FN><PHOTO><TYPE>image/png</TYPE>"
               u"<BINVAL>") +
        photoText() + String(u"</BINVAL></PHOTO></vCard>"));
    AvatarPhotoWorker worker;
    std::atomic<int> stored{0};
    for (auto _ : state) {
        // As onXmppVCard: the photo text, and the vCard copied for the event posted once it is stored.
        worker.save(vCard.child("PHOTO").child("BINVAL").text(),
                    [&stored, copy = XmlDocument(vCard)](const String& hash) {
                        benchmark::DoNotOptimize(copy);
                        stored += hash.isEmpty() ? 0 : 1;
                    });
        state.PauseTiming();
        while (worker.busy()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.ResumeTiming();
    }
    if (stored.load() != static_cast<int>(state.iterations())) {
        state.SkipWithError("a photo was not stored");
    }
}
// Each iteration waits (untimed) for the worker to store the photo: a fixed count keeps the run short.
BENCHMARK(BM_ConnectionThreadVCard)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_StorePhoto(benchmark::State& state) {
    for (auto _ : state) {
        if (saveAvatarPhoto(photoText()).isEmpty()) {
            state.SkipWithError("the photo was not stored");
            return;
        }
    }
    state.counters["photo_kb"] = static_cast<double>(photo().size()) / 1024.0;
}
BENCHMARK(BM_StorePhoto)->Unit(benchmark::kMillisecond);

void BM_StorePhotoPerSquare(benchmark::State& state) {
    const String origin = avatarsFolder() + String(u"anchor.origin");
    for (auto _ : state) {
        // The text decoded and hashed, the photo written as received, then each square from a full decoding.
        const std::string characters = photoText().toUtf8();
        std::vector<unsigned char> decoded(characters.size() / 4 * 3 + 3);
        const int count =
            base64Decode(static_cast<int>(characters.size()), characters.data(), decoded.data());
        Sha1Context context;
        unsigned char digest[20];
        if (count <= 0 || !sha1Input(context, decoded.data(), static_cast<std::size_t>(count)) ||
            !sha1Result(context, digest) ||
            writeFileReplacing(origin,
                               std::string_view(reinterpret_cast<const char*>(decoded.data()),
                                                static_cast<std::size_t>(count)),
                               0666) != 0) {
            state.SkipWithError("the photo was not written");
            return;
        }
        for (const int side : {40, 64, 96}) {
            if (scaleImageFile(origin, imageCacheFolder() + String(u"anchor.") + String::number(side), side,
                               side) != 0) {
                state.SkipWithError("a square was not made");
                return;
            }
        }
    }
}
BENCHMARK(BM_StorePhotoPerSquare)->Unit(benchmark::kMillisecond);

/// A 16384 x 16384 PNG of one colour, 24-bit: a few hundred KB that declare 268 million pixels.
std::string hugePng() {
    constexpr std::uint32_t kSide = 16384;
    const auto big = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string typed = type + data;
        const auto crc =
            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
        return big(static_cast<std::uint32_t>(data.size())) + typed + big(static_cast<std::uint32_t>(crc));
    };
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const std::string row(1 + 3 * kSide, '\0');
    std::string compressed;
    std::vector<unsigned char> out(1 << 16);
    for (std::uint32_t y = 0; y <= kSide; ++y) {
        const bool last = y == kSide;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    const std::string header = big(kSide) + big(kSide) + std::string{8, 2, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) +
           chunk("IEND", std::string());
}

/// A 96 x 96 PNG of one colour.
std::string smallPng() {
    QImage picture(96, 96, QImage::Format_RGB32);
    picture.fill(qRgb(200, 80, 20));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return buffer.data().toStdString();
}

/// A vCard carrying the bytes as its photo.
XmlDocument vCardWith(const std::string& bytes) {
    return XmlDocument(
        String(u"<vCard xmlns='vcard-temp'><FN>Bob Stone</FN><PHOTO><TYPE>image/png</TYPE><BINVAL>") +
        base64EncodeString(String::fromBytes(bytes)) + String(u"</BINVAL></PHOTO></vCard>"));
}

/// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKb(const char* name) {
    std::ifstream status("/proc/self/status");
    const std::string wanted = std::string(name) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(wanted, 0) == 0) {
            return std::atol(line.c_str() + wanted.size());
        }
    }
    return -1;
}

/// The controller as the program makes it, without windows or a connection.
struct Controller {
    Controller() {
        MainFormServices services;
        services.queue = &queue;
        services.timers = &timers;
        services.settings = &settings;
        form = std::make_unique<MainForm>(services);
    }
    CallQueue queue;
    CommonTimerRegistry timers{std::make_unique<QtTimerSource>()};
    Settings settings;
    std::unique_ptr<MainForm> form;
};

void BM_VCardUiThread(benchmark::State& state) {
    const bool accepted = state.range(0) == 1;
    const XmlDocument vCard = vCardWith(accepted ? smallPng() : hugePng());
    const String bob(u"bob@example.test");
    Controller controller;
    MainForm& form = *controller.form;
    controller.queue.runPending();  // whatever the controller posted as it was made
    double connection = 0;
    double worker = 0;
    long peakGrowth = 0;
    for (auto _ : state) {
        // As the avatar check leaves it once it asked for bob's vCard.
        form.vcardHashes_[bob] = String(u"0123456789abcdef0123456789abcdef01234567");
        AvatarStore::instance().forgetVCardPhoto(bob);
        AvatarStore::instance().removeAvatarHash(bob);
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const long before = statusKb("VmRSS");
        const auto handed = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point returned;
        std::thread([&] {
            form.onXmppVCard(bob + String(u"/phone"), vCard);
            returned = std::chrono::steady_clock::now();
        }).join();
        while (form.savingPhotos() || controller.queue.size() == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const auto posted = std::chrono::steady_clock::now();
        const auto start = std::chrono::steady_clock::now();
        controller.queue.runPending();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        connection += std::chrono::duration<double, std::milli>(returned - handed).count();
        worker += std::chrono::duration<double, std::milli>(posted - returned).count();
        peakGrowth = std::max(peakGrowth, statusKb("VmHWM") - before);
    }
    if (accepted != (AvatarStore::instance().getAvatarHash(bob) != String())) {
        state.SkipWithError(accepted ? "the photo was not stored" : "the photo was stored");
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["connection_ms"] = connection / iterations;
    state.counters["worker_ms"] = worker / iterations;
    state.counters["peak_growth_kb"] = static_cast<double>(peakGrowth);
}
// A fixed count: each iteration also waits (untimed) for the worker.
BENCHMARK(BM_VCardUiThread)->Arg(0)->Arg(1)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    for (const char* folder : {"avatars", "image_cache"}) {
        QDir(data.path()).mkdir(QString::fromLatin1(folder));
    }
    setDataFolder(fromQString(data.path() + QLatin1Char('/')));
    photoText();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
