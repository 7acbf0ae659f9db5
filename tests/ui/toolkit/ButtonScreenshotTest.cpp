// Button rows and title bars in real windows on a private X server without a window manager, saved under
// <build>/screenshots: a row in each of its states, and frameless windows with their caption, cut to the
// caption's window region and taken from the screen so that the corner cut-outs show what lies behind.
#include "support/EventLoopSupport.h"
#include "support/Screenshots.h"

#include "data/ImageTable.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/Caption.h"
#include "ui/toolkit/CaptionListener.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>
#include <vector>

using namespace quorvalen;

namespace {

constexpr QRgb kDesktop = 0xFF3A6EA5;

/// What the screen shows in the rectangle (screen coordinates).
QImage screenArea(const QRect& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

/// Waits until the screen shows the widget where Qt has placed it, as the widget paints itself (inside its
/// mask, when it has one).
bool screenShows(QWidget& widget) {
    const QImage painted = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRegion shape = widget.mask().isEmpty() ? QRegion(widget.rect()) : widget.mask();
    return testsupport::processEventsUntil([&] {
        const QImage shown = screenArea(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()));
        for (const QRect& band : shape) {
            for (int y = band.top(); y <= band.bottom(); ++y) {
                for (int x = band.left(); x <= band.right(); ++x) {
                    if (shown.pixel(x, y) != painted.pixel(x, y)) {
                        return false;
                    }
                }
            }
        }
        return true;
    });
}

/// Waits until the window is exposed and the screen shows what it painted.
void waitShown(QWidget& window) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(screenShows(window)) << window.objectName().toStdString();
}

/// Moves the real pointer over the widget's point and waits until the widget has heard of it. Qt drops a
/// move to the last place it saw the pointer (a window put up under it sees none), so it first goes one pixel
/// to the side.
bool pointerTo(QWidget* widget, const QPoint& point) {
    struct Watcher : QObject {
        QPoint last{-1, -1};
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseMove) {
                last = static_cast<QMouseEvent*>(event)->position().toPoint();
            }
            return false;
        }
    } watcher;
    widget->installEventFilter(&watcher);
    bool heard = true;
    for (const QPoint& target : {point + QPoint(1, 0), point}) {
        QTest::mouseMove(widget, target);
        heard = heard && testsupport::processEventsUntil([&] { return watcher.last == target; });
    }
    widget->removeEventFilter(&watcher);
    return heard;
}

/// Puts the real pointer far from every window of these tests.
void pointerAway() {
    QCursor::setPos(QPoint(1200, 1000));
}

// ----- Button rows -----

/// The row of the pictures: call, chat, an optional video button, a spring and a dial-pad button with its
/// icon at the right. A disabled call button is dressed as its owners dress one (grey text, the grey
/// background and the greyed icon): the row itself draws a disabled button as usual.
Vector<Button> sampleRow(bool disableCall = false) {
    Button call(55001, String("Call"), getImage(5014), getImage(5015));
    call.enabled = !disableCall;
    if (disableCall) {
        call.hoverIcon = nullptr;
        call.colors = {0x888888, 0x888888, 0x888888};
        const Image* grey = getImage(5141);
        call.backgrounds = {grey, grey, grey};
    }
    Button chat(55002, String("Chat"), getImage(5029));
    Button video(55003, String("Video call"), getImage(5090));
    video.optional = true;
    Button spring;
    spring.kind = Button::Spring;
    Button dialpad(55200, String("Dial pad"), getImage(5150), getImage(5095));
    dialpad.iconRight = true;
    return {call, chat, video, spring, dialpad};
}

class RowWindow : public QWidget {
public:
    RowWindow(int width, const Vector<Button>& buttons) {
        setObjectName(QStringLiteral("RowWindow"));
        setGeometry(40, 40, width, 31);
        panel = new ButtonsPanel(this, nullptr);
        panel->margins = Rect{5, 4, 5, 4};
        panel->setGeometry(0, 0, width, 31);
        panel->setButtons(buttons);
        panel->show();
        show();
    }
    QPoint centre(int index) const {
        const Rect& r = panel->getButtons()[index]->rect;
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    ButtonsPanel* panel;
};

TEST(ButtonScreenshotTest, RowStates) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    auto take = [](RowWindow& window, const char* name) {
        EXPECT_TRUE(screenShows(window)) << name;
        return testsupport::saveScreenshot(&window, QString::fromLatin1(name));
    };
    QImage normal;
    Rect call;
    {
        RowWindow window(420, sampleRow());
        waitShown(window);
        normal = take(window, "button-row-normal");
        call = window.panel->getButtons()[0]->rect;
    }
    auto differsOnlyInTheCallButton = [&](const QImage& picture, const char* name) {
        SCOPED_TRACE(name);
        ASSERT_EQ(picture.size(), normal.size());
        bool inside = false;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixel(x, y) != normal.pixel(x, y)) {
                    ASSERT_TRUE(call.contains(x, y)) << x << "," << y;
                    inside = true;
                }
            }
        }
        EXPECT_TRUE(inside);
    };
    {
        RowWindow window(420, sampleRow());
        waitShown(window);
        ASSERT_TRUE(pointerTo(window.panel, window.centre(0)));
        EXPECT_EQ(window.panel->getButtons()[0]->state, Button::StateHover);
        EXPECT_EQ(window.panel->cursor().shape(), Qt::PointingHandCursor);
        differsOnlyInTheCallButton(take(window, "button-row-hover"), "hover");
        QTest::mousePress(window.panel, Qt::LeftButton, {}, window.centre(0));
        differsOnlyInTheCallButton(take(window, "button-row-pressed"), "pressed");
        QTest::mouseRelease(window.panel, Qt::LeftButton, {}, window.centre(0));
        pointerAway();
    }
    {
        RowWindow window(420, sampleRow(true));
        waitShown(window);
        const QImage away = screenArea(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()));
        differsOnlyInTheCallButton(away, "disabled look");
        ASSERT_TRUE(pointerTo(window.panel, window.centre(0)));
        EXPECT_EQ(window.panel->getButtons()[0]->state, Button::StateNormal);
        EXPECT_EQ(window.panel->cursor().shape(), Qt::ArrowCursor);
        // The pointer over it changes nothing: no hover look.
        EXPECT_EQ(take(window, "button-row-disabled").convertToFormat(QImage::Format_RGB32), away);
        pointerAway();
    }
    {
        // Too narrow: the optional video button goes, the spring gets nothing, the dial pad keeps its place.
        RowWindow window(250, sampleRow());
        waitShown(window);
        EXPECT_TRUE(window.panel->getButtons()[2]->rect.isEmpty());
        take(window, "button-row-narrow");
    }
    {
        // Texts cut to their button's width, the icon on either side.
        Vector<Button> cut = sampleRow();
        cut[0].width = 60;
        cut[0].text = String("Call Ann Smith");
        cut[4].width = 80;
        cut[4].text = String("Open the dial pad");
        RowWindow window(420, cut);
        waitShown(window);
        take(window, "button-row-cut-texts");
    }
}

// ----- Captions -----

/// A frameless window as the program's own windows are: a caption over the top, a white body with a grey
/// frame on the left, bottom and right, and the window cut to the caption's region.
class FramedWindow : public QWidget, public CaptionListener {
public:
    FramedWindow(const QRect& geometry, int regionMode, int lineMode, bool active)
        : QWidget(nullptr, Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("FramedWindow"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(geometry);
        caption = new Caption(this, this);
        caption->regionMode = regionMode;
        caption->lineMode = lineMode;
        caption->icon = getImage(5005);
        caption->setTitle(String("Quorvalen"));
        caption->setSubtitle(String("Ann Smith is available for a chat"));
        caption->setActive(active);
        captionHeight = lineMode == Caption::TwoLines ? 35 : 24;
        caption->setGeometry(0, 0, width(), captionHeight);
        caption->layout();
        caption->show();
        if (const std::optional<QRegion> region = caption->createWindowRegion()) {
            setMask(*region + QRegion(0, captionHeight, width(), height() - captionHeight));
        }
    }

    Caption* caption;
    int captionHeight;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Canvas canvas(painter, rect());
        canvas.setColor(0x969696);
        canvas.fillRect(0, 0, width(), height());
        canvas.setColor(0xFFFFFF);
        canvas.fillRect(1, 0, width() - 2, height() - 1);
        canvas.setColor(0x202020);
        canvas.drawText(String("Window body"), 12, captionHeight + 10,
                        Canvas::AnchorLeft | Canvas::AnchorTop);
    }
};

/// A plain window of the desktop's colour, shown first so that the framed windows lie over it.
class Desktop : public QWidget {
public:
    explicit Desktop(const QRect& geometry) : QWidget(nullptr, Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("Desktop"));
        setGeometry(geometry);
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor::fromRgb(kDesktop));
        setPalette(palette);
        show();
    }
};

TEST(ButtonScreenshotTest, CaptionsActiveInactiveOneAndTwoLinesBothRegionModes) {
    Desktop desktop(QRect(0, 0, 760, 440));
    waitShown(desktop);
    struct Variant {
        const char* name;
        int regionMode;
        int lineMode;
        bool active;
    };
    const Variant variants[] = {
        {"caption-skin-active", Caption::RegionSkin, Caption::OneLine, true},
        {"caption-skin-inactive", Caption::RegionSkin, Caption::OneLine, false},
        {"caption-skin-two-lines", Caption::RegionSkin, Caption::TwoLines, true},
        {"caption-skin-two-lines-inactive", Caption::RegionSkin, Caption::TwoLines, false},
        {"caption-flat-active", Caption::RegionFlat, Caption::OneLine, true},
        {"caption-flat-inactive", Caption::RegionFlat, Caption::OneLine, false},
        {"caption-flat-two-lines", Caption::RegionFlat, Caption::TwoLines, true},
        {"caption-flat-two-lines-inactive", Caption::RegionFlat, Caption::TwoLines, false},
    };
    std::vector<std::unique_ptr<FramedWindow>> windows;
    for (int i = 0; i < 8; ++i) {
        const QRect geometry(20 + (i / 4) * 370, 20 + (i % 4) * 105, 350, 90);
        windows.push_back(std::make_unique<FramedWindow>(geometry, variants[i].regionMode,
                                                         variants[i].lineMode, variants[i].active));
        windows.back()->show();
        waitShown(*windows.back());
    }
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(variants[i].name);
        FramedWindow& window = *windows[static_cast<std::size_t>(i)];
        const QImage shot = testsupport::saveScreenshot(&window, QString::fromLatin1(variants[i].name));
        ASSERT_FALSE(shot.isNull());
        const QImage onScreen = screenArea(window.geometry());
        const bool rounded = variants[i].regionMode == Caption::RegionSkin;
        // The top corners show the desktop through the cut-outs; the strip between them is the caption's.
        EXPECT_EQ(onScreen.pixel(0, 0) == kDesktop, rounded);
        EXPECT_EQ(onScreen.pixel(window.width() - 1, 0) == kDesktop, rounded);
        EXPECT_NE(onScreen.pixel(window.width() / 2, 0), kDesktop);
        EXPECT_NE(onScreen.pixel(0, window.captionHeight), kDesktop);
    }
    EXPECT_FALSE(testsupport::saveScreenshot(&desktop, QStringLiteral("captions")).isNull());
}

TEST(ButtonScreenshotTest, DragMovesTheWindowOnScreenByTheCursorsDistance) {
    FramedWindow window(QRect(300, 300, 320, 120), Caption::RegionFlat, Caption::OneLine, true);
    window.show();
    waitShown(window);
    const QPoint start = window.pos();
    const QPoint pressed = window.caption->mapToGlobal(QPoint(120, 12));
    QTest::mousePress(window.caption, Qt::LeftButton, {}, window.caption->mapFromGlobal(pressed));
    const QPoint steps[] = {{40, 10}, {90, -25}, {-130, 60}};
    for (const QPoint& step : steps) {
        SCOPED_TRACE(step.x());
        QTest::mouseMove(window.caption, window.caption->mapFromGlobal(pressed + step));
        EXPECT_EQ(window.pos(), start + step);
        EXPECT_TRUE(screenShows(window));
    }
    QTest::mouseRelease(window.caption, Qt::LeftButton, {},
                        window.caption->mapFromGlobal(pressed + steps[2]));
    EXPECT_EQ(window.pos(), start + steps[2]);
    EXPECT_TRUE(screenShows(window));
    EXPECT_FALSE(testsupport::saveScreenshot(&window, QStringLiteral("caption-after-drag")).isNull());
}

}  // namespace
