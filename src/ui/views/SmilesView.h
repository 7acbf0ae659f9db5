#pragma once

#include "base/String.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/CommonTimer.h"
#include "ui/toolkit/CommonTimerListener.h"
#include "ui/toolkit/FontRef.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

namespace quorvalen {

class CommonTimerRegistry;
class Image;
class ImageTable;
class SmileyTable;
class SmilesViewListener;

/// The smiley picker: a balloon-shaped popup over the chat input showing every smiley of the set in a
/// grid. The cell under the pointer is highlighted and its code shown on the hint line at the bottom; a
/// press and release in the same cell chooses that smiley, which goes to the listener, and closes the
/// picker. It also closes when the user clicks elsewhere. The balloon points up at the smiley button when
/// the picker opens below it, down when above.
///
/// A popup keeps the pointer while it is shown, so no leave event tells when the pointer went away: timer
/// 466 looks every 100 ms while the pointer is tracked and clears the highlight once it is outside.
///
/// Thread: UI thread only. Ownership: the chat view owns the picker (made with it as owner window); the
/// listener, the timer registry and the tables are borrowed and must outlive it.
class SmilesView : public QWidget, public CommonTimerListener {
public:
    static constexpr int kLeaveTimer = 466;
    static constexpr int kLeaveInterval = 100;
    /// Cell i has command kFirstCell + i.
    static constexpr int kFirstCell = 50000;

    SmilesView(QWidget* owner, SmilesViewListener* listener, CommonTimerRegistry& timers);
    SmilesView(QWidget* owner, SmilesViewListener* listener, CommonTimerRegistry& timers,
               SmileyTable& smileys, ImageTable& images);
    ~SmilesView() override;

    /// The size the picker asks for: a square-ish grid (ceil(sqrt(count)) columns) inside the margins, with
    /// the hint line below. An empty set gives the margins and the hint line alone.
    QSize measure();
    /// Below: the balloon points up and has its pointer margin on top; above: it points down and has it
    /// at the bottom. Lays the grid out again.
    void setOrientation(bool below);
    bool pointsUp() const { return pointsUp_; }

    void onTimer(int number) override;

    // What tests and the owner read.
    const std::vector<Button>& cells() const { return cells_; }
    const String& hint() const { return hint_; }
    QRect hintRect() const { return hintRect_; }
    bool isTracking() const { return tracking_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int cellSize();
    int hintHeight() const;
    /// Builds the cells for a grid of that many columns at (x0, y0) and the hint line for a picker of
    /// width x height.
    void buildCells(int columns, int x0, int y0, int width, int height);
    /// Lays the grid out in the current size.
    void layoutGrid();
    void updateHover(const QPoint& point);
    void pointerLeft();

    SmilesViewListener* listener_;
    SmileyTable& smileys_;
    ImageTable& images_;
    std::vector<Button> cells_;
    bool tracking_ = false;
    QPoint press_{-1, -1};
    FontRef font_;
    FontRef hintFont_;
    CommonTimer leaveTimer_;
    QMargins margins_;
    QRect hintRect_;
    String hint_;
    /// Own copies, cut for this picker: the table's pictures are shared and cut for other uses.
    std::unique_ptr<Image> background_;
    std::unique_ptr<Image> highlight_;
    bool pointsUp_ = true;
};

}  // namespace quorvalen
