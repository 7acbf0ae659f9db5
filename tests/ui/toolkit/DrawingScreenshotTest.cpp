// Pictures of the drawing code in real windows on a private X server, saved under <build>/screenshots for
// review: the canvas's primitives, every skin picture the image table cuts, and formatted text.
#include "support/Screenshots.h"

#include "data/ImageTable.h"
#include "platform/Image.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/DrawingTestSupport.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/FormattedText.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <functional>

using namespace quorvalen;

namespace {

/// A window that paints through a canvas, the way the program's custom-drawn windows do.
class CanvasWindow : public QWidget {
public:
    CanvasWindow(const QString& name, QSize size, std::function<void(Canvas&)> draw)
        : draw_(std::move(draw)) {
        setObjectName(name);
        // Tells Qt not to clear the background before a paint, so paintEvent has to cover the
        // whole window itself; its white fill does that.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(size);
    }
    int paints() const { return paints_; }

protected:
    // Runs for each paint the system asks for and once more when showAndSave grabs the window, so
    // draw_ has to give the same picture every time. The count goes up only after the drawing, so
    // paints() above zero means one full pass is done.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Canvas canvas(painter, rect());
        canvas.setColor(0xFFFFFF);
        canvas.fillRect(0, 0, width(), height());
        draw_(canvas);
        ++paints_;
    }

private:
    std::function<void(Canvas&)> draw_;
    int paints_ = 0;
};

/// Shows the window, waits until the server has exposed and it has painted, saves it as `<name>.png` and
/// checks that the screen shows what the window painted.
void showAndSave(CanvasWindow& window) {
    window.move(20, 20);
    window.show();
    const QDeadlineTimer deadline(10000);
    // Waits for both a finished paint and an exposed window, as one does not imply the other. The
    // handle exists here because show() has created the native window. The ten-second deadline
    // keeps a window that never appears from hanging the test.
    while ((window.paints() == 0 || !window.windowHandle()->isExposed()) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ASSERT_GT(window.paints(), 0) << "never painted";
    QCoreApplication::processEvents();
    const QImage onScreen = testsupport::saveScreenshot(&window, window.objectName());
    ASSERT_FALSE(onScreen.isNull());
    // grab() paints the widget again off-screen, so the picture from the screen is compared with a
    // second run of the same drawing.
    const QImage painted = window.grab().toImage();
    // Images of different formats never compare equal, so both are brought to RGB32 first.
    EXPECT_EQ(onScreen.convertToFormat(QImage::Format_RGB32), painted.convertToFormat(QImage::Format_RGB32));
}

/// A one-pixel frame around (x, y, w, h), outside it.
void frame(Canvas& canvas, int x, int y, int w, int h, uint32_t colour) {
    canvas.setColor(colour);
    // The top and bottom strips are two pixels longer than the area and take the corners; the
    // sides only span its height. For (10, 172, 150, 16) the lines lie at y 171 and 188 and at x 9
    // and 160, so the area itself stays untouched.
    canvas.fillRect(x - 1, y - 1, w + 2, 1);
    canvas.fillRect(x - 1, y + h, w + 2, 1);
    canvas.fillRect(x - 1, y, 1, h);
    canvas.fillRect(x + w, y, 1, h);
}

/// A small red cross on the point a text or picture is anchored to.
void cross(Canvas& canvas, int x, int y) {
    canvas.setColor(0xE02020);
    canvas.fillRect(x - 4, y, 9, 1);
    canvas.fillRect(x, y - 4, 1, 9);
}

TEST(DrawingScreenshotTest, CanvasPrimitives) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    CanvasWindow window(QStringLiteral("canvas-primitives"), QSize(520, 290), [](Canvas& canvas) {
        canvas.setFont(defaultBoldFont());
        canvas.setColor(0x202020);
        canvas.drawText(String("fillRect"), 10, 10, Canvas::AnchorLeft | Canvas::AnchorTop);
        const uint32_t swatches[] = {0xD03030, 0x30A030, 0x3050D0, 0xE0A020, 0x808080};
        for (int i = 0; i < 5; ++i) {
            canvas.setColor(swatches[i]);
            canvas.fillRect(10 + i * 24, 30, 20, 12);
        }

        canvas.setFont(defaultBoldFont());
        canvas.setColor(0x202020);
        canvas.drawText(String("drawText anchors"), 10, 55, Canvas::AnchorLeft | Canvas::AnchorTop);
        canvas.setFont(defaultFont());
        struct Sample {
            const char* text;
            int flags;
        };
        const Sample samples[] = {
            {"left, top", Canvas::AnchorLeft | Canvas::AnchorTop},
            {"centre", Canvas::AnchorCentre | Canvas::AnchorTop},
            {"right", Canvas::AnchorRight | Canvas::AnchorTop},
            {"baseline", Canvas::AnchorLeft | Canvas::AnchorBaseline},
            {"bottom", Canvas::AnchorCentre | Canvas::AnchorBottom},
        };
        for (int i = 0; i < 5; ++i) {
            // Three samples to a row: index 4, the bottom anchor, lands at x 210 and y 120.
            const int x = 60 + (i % 3) * 150;
            const int y = 85 + (i / 3) * 35;
            cross(canvas, x, y);
            // cross() leaves its red set on the canvas, so the text colour is set again for each
            // sample; the same goes for frame() below.
            canvas.setColor(0x202020);
            canvas.drawText(String(samples[i].text), x, y, samples[i].flags);
        }

        canvas.setFont(defaultBoldFont());
        canvas.drawText(String("drawTextEllipsis and drawTextInRect"), 10, 150,
                        Canvas::AnchorLeft | Canvas::AnchorTop);
        canvas.setFont(defaultFont());
        // frame takes a width and a height, Rect takes right and bottom edges: 10 + 150 = 160 and
        // 172 + 16 = 188, so both describe the same area and text running past it would cross the
        // grey line.
        frame(canvas, 10, 172, 150, 16, 0xC0C0C0);
        canvas.setColor(0x202020);
        canvas.drawTextEllipsis(String("Tom & Jerry are away for the whole weekend"),
                                Rect{10, 172, 160, 188});
        frame(canvas, 180, 172, 90, 16, 0xC0C0C0);
        canvas.setColor(0x202020);
        canvas.drawTextInRect(Rect{180, 172, 270, 188}, String("Clipped at the frame's edge"));
        frame(canvas, 290, 172, 200, 16, 0xC0C0C0);
        canvas.setColor(0x202020);
        canvas.drawTextEllipsis(String("Short & whole"), Rect{290, 172, 490, 188});

        canvas.setFont(defaultBoldFont());
        canvas.drawText(String("drawImage anchors and drawSkinImage"), 10, 205,
                        Canvas::AnchorLeft | Canvas::AnchorTop);
        const Image* icon = getImage(5053);
        const int flags[] = {Canvas::AnchorLeft | Canvas::AnchorTop,
                             Canvas::AnchorCentre | Canvas::AnchorMiddle,
                             Canvas::AnchorRight | Canvas::AnchorBottom};
        for (int i = 0; i < 3; ++i) {
            const int x = 40 + i * 60;
            canvas.drawImage(icon, x, 255, flags[i]);
            // Drawn after the picture, which could otherwise cover the cross.
            cross(canvas, x, 255);
        }
        const Image* button = getImage(5007);
        canvas.setOrigin(220, 235);  // as a list moves the origin to a row
        canvas.drawSkinImage(button, 0, 0, 120, button->height());
        canvas.setFont(defaultBoldFont());
        canvas.setColor(0x202020);
        // Coordinates now count from the moved origin: x 60 is the middle of the 120 wide button,
        // or 280 in the window.
        canvas.drawText(String("A button"), 60, 5, Canvas::AnchorCentre | Canvas::AnchorTop);
        const Image* input = getImage(5133);
        canvas.drawSkinImage(input, 140, -5, 140, 40);
        canvas.setFont(defaultFont());
        canvas.drawText(String("Search contacts"), 150, 9, Canvas::AnchorLeft | Canvas::AnchorTop);
        canvas.setOrigin(0, 0);
    });
    showAndSave(window);
}

TEST(DrawingScreenshotTest, SkinPicturesAtThreeSizes) {
    struct Skin {
        unsigned id;
        int widths[3];
        int heights[3];  // 0: the picture's own height (pictures cut across only)
    };
    const Skin skins[] = {
        {5007, {23, 60, 200}, {}},  {5008, {23, 60, 200}, {}},  {5009, {23, 60, 200}, {}},
        {5141, {23, 60, 200}, {}},  {5046, {19, 50, 200}, {}},  {5047, {19, 50, 200}, {}},
        {5048, {19, 50, 200}, {}},  {5031, {35, 120, 400}, {}}, {5032, {35, 120, 400}, {}},
        {5033, {35, 120, 400}, {}}, {5036, {35, 120, 400}, {}}, {5133, {23, 120, 300}, {23, 40, 70}},
    };
    constexpr int kRow = 14;
    int height = 10;
    for (const Skin& skin : skins) {
        // Has to match how the paint code below moves down. The third height is the largest one
        // listed, so the larger of it and the picture's own height is the row's height.
        height += std::max(skin.heights[2], getImage(skin.id)->height()) + kRow;
    }
    // Every size keeps the picture's corners: compare them with the picture drawn at its own size.
    auto corners = [](const Image* picture, int w, int h) {
        QImage drawn = blankPicture(w, h);
        QPainter painter(&drawn);
        {
            Canvas canvas(painter, drawn.rect());
            canvas.drawSkinImage(picture, 0, 0, w, h);
        }
        painter.end();
        const int cw = picture->xInset();
        // A picture without a vertical inset is cut across only, so its corner pieces are as high
        // as the drawing, and the top and bottom copies are the same.
        const int ch = picture->yInset() > 0 ? picture->yInset() : h;
        // The right-hand pieces are one column narrower than the left ones: with an inset of 11
        // and a width of 60 they take columns 50 to 59 and leave out column 49.
        return std::vector<QImage>{drawn.copy(0, 0, cw, ch), drawn.copy(w - cw + 1, 0, cw - 1, ch),
                                   drawn.copy(0, h - ch, cw, ch), drawn.copy(w - cw + 1, h - ch, cw - 1, ch)};
    };
    for (const Skin& skin : skins) {
        const Image* picture = getImage(skin.id);
        ASSERT_NE(picture, nullptr) << skin.id;
        ASSERT_GT(picture->xInset(), 0) << skin.id;
        // Drawn at its own size, the picture is the yardstick for all three sizes. Comparing
        // images also compares their dimensions, so a picture cut across only must be tested at
        // its own height, which the zero heights in the table see to.
        const auto natural = corners(picture, picture->width(), picture->height());
        for (int i = 0; i < 3; ++i) {
            const int h = skin.heights[i] > 0 ? skin.heights[i] : picture->height();
            EXPECT_EQ(corners(picture, skin.widths[i], h), natural) << skin.id << " at " << skin.widths[i];
        }
    }

    CanvasWindow window(QStringLiteral("skin-pictures"), QSize(760, height), [&skins](Canvas& canvas) {
        int y = 10;
        canvas.setFont(defaultFont());
        for (const Skin& skin : skins) {
            const Image* picture = getImage(skin.id);
            canvas.setColor(0x404040);
            canvas.drawText(String::number(skin.id), 10, y, Canvas::AnchorLeft | Canvas::AnchorTop);
            int x = 60;
            int rowHeight = picture->height();
            for (int i = 0; i < 3; ++i) {
                const int h = skin.heights[i] > 0 ? skin.heights[i] : picture->height();
                canvas.drawSkinImage(picture, x, y, skin.widths[i], h);
                // For widths 35, 120 and 400 the copies start at 60, 115 and 255 and end at 655,
                // inside the 760 wide window.
                x += skin.widths[i] + 20;
                rowHeight = std::max(rowHeight, h);
            }
            y += rowHeight + kRow;
        }
    });
    showAndSave(window);
}

TEST(DrawingScreenshotTest, FormattedTextAlignedWrappedAndLimited) {
    const String status(
        "is out of the office until Monday; for anything urgent about the release write to the team room "
        "instead & thanks");
    struct Block {
        int alignment;
        int maxLines;
    };
    // The order shapes the grid: alignment changes along a row, the line limit between rows.
    const Block blocks[] = {
        {FormattedText::AlignLeft, 0}, {FormattedText::AlignCentre, 0}, {FormattedText::AlignRight, 0},
        {FormattedText::AlignLeft, 2}, {FormattedText::AlignCentre, 2}, {FormattedText::AlignRight, 2},
    };
    CanvasWindow window(QStringLiteral("formatted-text"), QSize(640, 180), [&](Canvas& canvas) {
        for (int i = 0; i < 6; ++i) {
            FormattedText text;
            text.append(String("Ada Lovelace"), 0x1A3C8C, FontRef::get(10, FontBold));
            text.append(String(" ") + status, 0x606060, defaultFont());
            text.setAlignment(blocks[i].alignment);
            text.setMaxLines(blocks[i].maxLines);
            // Width goes in and height comes out: layout is given 180 and fills in the height,
            // which the rectangle and the frame then use, so layout has to run before both.
            QSize size(180, 0);
            text.layout(&size);
            // The columns start at 20, 230 and 440, so the last ends at 620 of 640; the rows start
            // at 20 and 120.
            const int x = 20 + (i % 3) * 210;
            const int y = 20 + (i / 3) * 100;
            text.setRect({x, y, x + 180, y + size.height()});
            frame(canvas, x, y, 180, size.height(), 0xD0D0D0);
            text.paint(canvas);
        }
    });
    showAndSave(window);
}

}  // namespace
