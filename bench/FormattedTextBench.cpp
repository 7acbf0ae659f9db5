// A contact row's text block (a bold name and a 120-character status, wrapped at 180 pixels, at most two
// lines): laid out and painted by FormattedText, against QTextLayout doing the same (the anchor). Also a
// font-cache hit, which must make no font. Runs on Qt's offscreen platform with DejaVu at 96 DPI.
#include "platform/QtText.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/FontCache.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/FormattedText.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <cstdlib>

using namespace quorvalen;

namespace {

constexpr int kWidth = 180;
constexpr int kMaxLines = 2;

const String& name() {
    static const String text("Ada Lovelace");
    return text;
}

/// A space, then a status of 120 characters.
const String& status() {
    static const String text(
        " is out of the office until Monday; for anything urgent about the new release please write to the "
        "team room, many thanks!");
    return text;
}

FormattedText makeBlock() {
    FormattedText block;
    block.append(name(), 0x1A3C8C, defaultBoldFont());
    block.append(status(), 0x606060, defaultFont());
    block.setMaxLines(kMaxLines);
    return block;
}

int layOut(FormattedText& block) {
    QSize size(kWidth, 0);
    block.layout(&size);
    block.setRect({2, 2, 2 + kWidth, 2 + size.height()});
    return size.height();
}

/// The anchor's block: the same text and fonts, the name's run in bold.
struct AnchorBlock {
    AnchorBlock() : layout(toQString(name() + status())) {
        QTextCharFormat bold;
        bold.setFont(defaultBoldFont().font());
        bold.setForeground(QColor(0x1A3C8C));
        QTextCharFormat regular;
        regular.setFont(defaultFont().font());
        regular.setForeground(QColor(0x606060));
        layout.setFont(defaultFont().font());
        layout.setFormats(
            {{0, static_cast<int>(name().length()), bold},
             {static_cast<int>(name().length()), static_cast<int>(status().length()), regular}});
    }
    qreal layOut() {
        layout.beginLayout();
        qreal y = 0;
        for (int i = 0; i < kMaxLines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(kWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    }
    QTextLayout layout;
};

QImage& target() {
    static QImage image(kWidth + 4, 60, QImage::Format_ARGB32_Premultiplied);
    return image;
}

void BM_FormattedTextLayout(benchmark::State& state) {
    FormattedText block = makeBlock();
    for (auto _ : state) {
        benchmark::DoNotOptimize(layOut(block));
    }
}

void BM_QTextLayoutLayout(benchmark::State& state) {
    AnchorBlock block;
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.layOut());
    }
}

void BM_FormattedTextPaint(benchmark::State& state) {
    FormattedText block = makeBlock();
    layOut(block);
    QPainter painter(&target());
    for (auto _ : state) {
        Canvas canvas(painter, target().rect());
        block.paint(canvas);
    }
}

void BM_QTextLayoutPaint(benchmark::State& state) {
    AnchorBlock block;
    block.layOut();
    QPainter painter(&target());
    for (auto _ : state) {
        painter.save();
        painter.setClipRect(QRect(2, 2, kWidth, 40));
        block.layout.draw(&painter, QPointF(2, 2));
        painter.restore();
    }
}

// What a row costs when its status changes: build the block, lay it out, paint it.
void BM_FormattedTextBuildLayoutPaint(benchmark::State& state) {
    QPainter painter(&target());
    for (auto _ : state) {
        FormattedText block = makeBlock();
        layOut(block);
        Canvas canvas(painter, target().rect());
        block.paint(canvas);
    }
}

void BM_QTextLayoutBuildLayoutPaint(benchmark::State& state) {
    QPainter painter(&target());
    for (auto _ : state) {
        AnchorBlock block;
        block.layOut();
        painter.save();
        painter.setClipRect(QRect(2, 2, kWidth, 40));
        block.layout.draw(&painter, QPointF(2, 2));
        painter.restore();
    }
}

void BM_FontCacheHit(benchmark::State& state) {
    const FontRef held = defaultBoldFont();  // keeps the entry alive, as the rows on screen do
    const uint64_t before = fontsMade();
    for (auto _ : state) {
        FontRef font = FontRef::get(9, FontBold);
        benchmark::DoNotOptimize(font.entry());
    }
    state.counters["fonts_made"] = static_cast<double>(fontsMade() - before);
}

}  // namespace

BENCHMARK(BM_FormattedTextLayout);
BENCHMARK(BM_QTextLayoutLayout);
BENCHMARK(BM_FormattedTextPaint);
BENCHMARK(BM_QTextLayoutPaint);
BENCHMARK(BM_FormattedTextBuildLayoutPaint);
BENCHMARK(BM_QTextLayoutBuildLayoutPaint);
BENCHMARK(BM_FontCacheHit);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 1);
    QGuiApplication app(argc, argv);
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
