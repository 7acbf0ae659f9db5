// A contact's vCard with a 4096 x 4096 PNG photo (one colour with a gradient band; counter photo_kb):
// - BM_ConnectionThreadVCard: what the connection's thread does with it, as `MainForm::onXmppVCard` does: the
//   photo text and a copy of the vCard handed to the photo worker (the worker's own time not counted);
// - BM_StorePhoto: the worker's part, `saveAvatarPhoto`: the photo written and its three squares made from
//   one decoding, scaled while it decodes;
// - the anchor, BM_StorePhotoPerSquare: what the connection's thread did before, the photo written and
//   each square scaled from its own full-size decoding (`scaleImageFile` three times).
#include "app/AvatarPhotoWorker.h"
#include "base/Base64.h"
#include "base/DataFolders.h"
#include "base/ReplacementFile.h"
#include "base/Sha1.h"
#include "base/XmlDocument.h"
#include "data/AvatarFiles.h"
#include "platform/Image.h"
#include "platform/QtText.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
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
