#pragma once

#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/DrawableItem.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/toolkit/ScrollViewListener.h"

#include <QRect>

#include <string>
#include <utility>
#include <vector>

/// What the rows of one list saw: every draw (row, canvas origin y, clip, selected), every hover call
/// (row-relative point and press point) and the rows destroyed, in order.
struct RowLog {
    struct Draw {
        int index;
        int originY;
        QRect clip;
        bool selected;
    };
    struct Hover {
        int index;
        int x, y, downX, downY;
    };
    std::vector<Draw> draws;
    std::vector<Hover> hovers;
    std::vector<int> destroyed;
};

/// A row of a fixed height with two buttons side by side near its top-left corner: "Call" (command
/// index * 10 + 1) and "Chat" (index * 10 + 2). It paints a pale band of its own colour (blue when selected),
/// its name and the buttons, the one under the pointer darker while the row is selected (as contact rows do);
/// it records what the list asks of it.
class RecordingItem : public quorvalen::DrawableItem {
public:
    static constexpr int kButtonTop = 6;
    static constexpr int kButtonHeight = 18;
    static QRect buttonRect(int button) {
        return QRect(button == 0 ? 150 : 200, kButtonTop, 44, kButtonHeight);
    }
    static int commandOf(int index, int button) { return index * 10 + button + 1; }
    /// The colour a row paints its band in when it is not selected.
    static uint32_t bandColour(int index) { return index % 2 == 0 ? 0xF4F6FA : 0xFFFFFF; }
    static constexpr uint32_t kSelectedColour = 0xDCE6F8;

    RecordingItem(int index, int height, RowLog* log) : index_(index), height_(height), log_(log) {}
    ~RecordingItem() override { log_->destroyed.push_back(index_); }

    void draw(quorvalen::Canvas& canvas, bool selected) override {
        log_->draws.push_back({index_, canvas.origin().y(), canvas.clip(), selected});
        canvas.setColor(selected ? kSelectedColour : bandColour(index_));
        canvas.fillRect(0, 0, width_, height_);
        canvas.setColor(0xD0D4DC);
        canvas.fillRect(0, height_ - 1, width_, 1);
        canvas.setFont(quorvalen::defaultBoldFont());
        canvas.setColor(0x202020);
        canvas.drawText(quorvalen::String(("Contact " + std::to_string(index_ + 1)).c_str()), 8, 6,
                        quorvalen::Canvas::AnchorTop | quorvalen::Canvas::AnchorLeft);
        canvas.setFont(quorvalen::defaultFont());
        canvas.setColor(0x707070);
        canvas.drawText(quorvalen::String((std::to_string(height_) + " px high").c_str()), 8, 24,
                        quorvalen::Canvas::AnchorTop | quorvalen::Canvas::AnchorLeft);
        for (int button = 0; button < 2; ++button) {
            const QRect box = buttonRect(button);
            canvas.setColor(0x8090B0);
            canvas.fillRect(box.x(), box.y(), box.width(), box.height());
            const bool hot = selected && hovered_ == button;
            canvas.setColor(hot ? 0x3A5FCD : 0xE8ECF4);
            canvas.fillRect(box.x() + 1, box.y() + 1, box.width() - 2, box.height() - 2);
            canvas.setColor(hot ? 0xFFFFFF : 0x202020);
            canvas.drawText(button == 0 ? "Call" : "Chat", box.x() + box.width() / 2, box.y() + 3,
                            quorvalen::Canvas::AnchorTop | quorvalen::Canvas::AnchorCentre);
        }
    }
    void layout(int width) override {
        width_ = width;
        ++layouts_;
    }
    int height() const override { return height_; }
    bool isKind(int kind) const override { return kind == KindContact; }
    bool onMouseMove(int x, int y, int downX, int downY) override {
        log_->hovers.push_back({index_, x, y, downX, downY});
        const int before = hovered_;
        hovered_ = buttonAt(x, y);
        return hovered_ != before;
    }
    int hitTest(int x, int y, int downX, int downY) override {
        const int button = buttonAt(x, y);
        return button != -1 && button == buttonAt(downX, downY) ? commandOf(index_, button) : 0;
    }

    int width() const { return width_; }
    int layouts() const { return layouts_; }
    int hovered() const { return hovered_; }

private:
    static int buttonAt(int x, int y) {
        for (int button = 0; button < 2; ++button) {
            if (buttonRect(button).contains(x, y)) {
                return button;
            }
        }
        return -1;
    }

    int index_;
    int height_;
    RowLog* log_;
    int width_ = 0;
    int layouts_ = 0;
    int hovered_ = -1;
};

/// Records what a list reports, as text: "command 3 31", "selection 2", "right 4".
class RecordingListener : public quorvalen::ScrollViewListener {
public:
    void onItemCommand(quorvalen::ScrollView*, int index, int command) override {
        events.push_back("command " + std::to_string(index) + " " + std::to_string(command));
    }
    void onSelectionChanged(quorvalen::ScrollView*, int index) override {
        events.push_back("selection " + std::to_string(index));
    }
    void onItemRightClick(quorvalen::ScrollView*, int index) override {
        events.push_back("right " + std::to_string(index));
    }
    std::vector<std::string> events;
};
