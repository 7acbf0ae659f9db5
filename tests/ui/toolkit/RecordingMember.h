#pragma once

#include "ui/toolkit/StackMember.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

/// A stack member for tests: a coloured panel with its title on a caption strip that answers the stack's
/// calls like a chat window (collapsing to its caption, expanding to the height it had, the stack giving it
/// those heights) and writes every call and every close into a log shared by the members of a test. With tearOff set, a drag that starts
/// on it and goes further than 20 pixels splits it (and the members below) off its stack, and the new
/// stack follows the pointer until the button is released.
class RecordingMember : public QWidget, public quorvalen::StackMember {
public:
    static constexpr int kCaptionHeight = 35;

    RecordingMember(const QString& title, int height, QColor colour, std::vector<std::string>* log);

    int stackMinimumHeight() const override;
    int stackPreferredHeight() const override;
    int stackLeastOpenHeight() const override;
    bool stackCollapsed() const override { return collapsed_; }
    void collapse() override;
    void expand() override;
    void stackChanged() override;
    void activeMemberChanged(bool handedOn) override;

    bool collapsed() const { return collapsed_; }
    /// A member whose content must stay open (as a chat with running video does): it does not collapse and
    /// its minimum height is its current height.
    void setMustStayOpen(bool value) { mustStayOpen_ = value; }
    void setTearOff(bool value) { tearOff_ = value; }
    bool released() const { return released_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void record(const std::string& what) const;

    QColor colour_;
    std::vector<std::string>* log_;
    int expandedHeight_ = 0;
    bool collapsed_ = false;
    bool mustStayOpen_ = false;
    bool tearOff_ = false;
    bool torn_ = false;
    bool released_ = false;
    QPoint pressGlobal_;
    QPoint grabOffset_;
};
