/*
 * Acts as a member of a window stack: it reports heights, notes the stack's calls and closes in a
 * shared log, and paints a captioned panel. Collapsing and expanding only switch a flag and
 * repaint; the preferred height follows from that flag, and resizing is left to the stack. A press
 * stores where a drag began, and later moves use it to split the member off and carry its new
 * stack along.
 */
#include "RecordingMember.h"

#include "ui/toolkit/WindowStack.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using quorvalen::WindowStack;

RecordingMember::RecordingMember(const QString& title, int height, QColor colour,
                                 std::vector<std::string>* log)
    : colour_(colour), log_(log) {
    setObjectName(title);
    setWindowTitle(title);
    resize(300, height);
}

int RecordingMember::stackMinimumHeight() const {
    return mustStayOpen_ ? height() : kCaptionHeight;
}

int RecordingMember::stackPreferredHeight() const {
    return collapsed_ ? expandedHeight_ : height();
}

int RecordingMember::stackLeastOpenHeight() const {
    return mustStayOpen_ ? height() : std::max(kCaptionHeight, minimumHeight());
}

void RecordingMember::collapse() {
    // Logged before the check, so a refused or repeated call shows up too.
    record("collapse");
    if (mustStayOpen_ || collapsed_) {
        return;
    }
    collapsed_ = true;
    // Taken while the widget still has its open height: collapsed from 200, it keeps 200 as its
    // preferred height once shrunk to its caption.
    expandedHeight_ = height();
    update();
}

void RecordingMember::expand() {
    record("expand");
    if (!collapsed_) {
        return;
    }
    collapsed_ = false;
    update();
}

void RecordingMember::stackChanged() {
    record("stackChanged");
}

void RecordingMember::activeMemberChanged(bool) {
    // Drawn alike whether active or not: nothing to follow, and nothing the tests read.
}

void RecordingMember::record(const std::string& what) const {
    if (log_ != nullptr) {
        log_->push_back(what + ":" + objectName().toStdString());
    }
}

void RecordingMember::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
    painter.fillRect(QRect(0, 0, width(), kCaptionHeight), colour_.darker(150));
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 0, width() - 16, kCaptionHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     windowTitle() + (collapsed_ ? QStringLiteral(" (collapsed)") : QString()));
    painter.setPen(colour_.darker(200));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void RecordingMember::closeEvent(QCloseEvent* event) {
    record("close");
    event->accept();
}

void RecordingMember::mousePressEvent(QMouseEvent* event) {
    pressGlobal_ = event->globalPosition().toPoint();
    grabOffset_ = event->position().toPoint();
    torn_ = false;
    released_ = false;
}

void RecordingMember::mouseMoveEvent(QMouseEvent* event) {
    if (!tearOff_ || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    WindowStack* stack = WindowStack::find(this);
    if (stack == nullptr) {
        return;
    }
    if (!torn_) {
        // Horizontal and vertical travel add up: 12 across and 8 down make 20 and do not split
        // yet.
        if ((global - pressGlobal_).manhattanLength() <= 20) {
            return;
        }
        // Limits one press to one split; the next press clears it.
        torn_ = true;
        stack = stack->splitAt(this);
    }
    // The offset is measured within this member, which stays under the pointer as the top one of
    // its stack.
    const QPoint topLeft = global - grabOffset_;
    stack->setBounds(topLeft.x(), topLeft.y(), topLeft.x() + width());
    stack->layout();
}

void RecordingMember::mouseReleaseEvent(QMouseEvent*) {
    released_ = true;
}
