#pragma once

#include <QImage>
#include <QWidget>

namespace quorvalen {

/// The peer's picture of a video call, in a chat window. Until the first picture arrives the pane is dark
/// blue-grey (0x141B26); afterwards the picture fills it, kept at its shape and centred, with black around
/// it. The preview pane (`VideoFinder`, a sibling lying over its lower-left corner) is left out of the
/// painting.
///
/// Thread: UI thread; pictures from the engine's threads arrive posted (`PostingVideoFrameSink`).
/// Ownership: a Qt child of its chat window.
class VideoOutput : public QWidget {
public:
    static constexpr QRgb kWaitingColour = 0x141B26;

    explicit VideoOutput(QWidget* parent);
    /// Shows the picture (a null picture goes back to waiting).
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    /// The sibling whose area is not painted.
    void setFinder(QWidget* finder) { finder_ = finder; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QWidget* finder_ = nullptr;
};

/// The user's own camera picture of a video call: until the first one arrives a dark blue pane (0x222E40)
/// with a light blue outline (0x7D99C7), afterwards the picture, stretched over the pane.
class VideoFinder : public QWidget {
public:
    static constexpr QRgb kWaitingColour = 0x222E40;
    static constexpr QRgb kOutlineColour = 0x7D99C7;

    explicit VideoFinder(QWidget* parent);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

}  // namespace quorvalen
