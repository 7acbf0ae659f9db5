#include "ui/toolkit/StackPlan.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace quorvalen {

namespace {

/// The plan being made: the members' states and heights, changed step by step.
class Planner {
public:
    explicit Planner(const StackPlanRequest& request) : request_(request), members_(request.members) {
        const int count = static_cast<int>(members_.size());
        active_ = request.active >= 0 && request.active < count ? request.active : -1;
        for (const StackMemberShape& member : members_) {
            collapsed_.push_back(member.collapsed);
            heights_.push_back(member.collapsed ? member.caption : std::max(member.height, member.least));
        }
        if (request.change == StackChange::FitWorkArea && request.anchor >= 0 && request.anchor < count) {
            anchor_ = request.anchor;
            anchorTop_ = request.window.top + above(anchor_);
        }
    }

    StackPlan plan() {
        const bool fit = request_.change == StackChange::FitWorkArea;
        if (fit && active_ >= 0 && collapsed_[index(active_)]) {
            open(active_, members_[index(active_)].wanted);
        }
        if (heightHeld()) {
            fill(request_.window.height(), fit);
        } else if (request_.change == StackChange::WindowSized) {
            // A window smaller than its members' least heights grows back to them (window()).
            share(request_.window.height(), false);
        } else if (fit) {
            const int limit = request_.workArea.isEmpty() ? total() : request_.workArea.height();
            collapseOthersWhileAbove(limit);
            activeTakesWhatIsLeft(limit);
        }
        if (!heightHeld() && !request_.workArea.isEmpty()) {
            keepWithin(request_.workArea.height());
        }
        return {collapsed_, heights_, window()};
    }

private:
    /// The window system holds the window's height, or its width (a maximize in that direction).
    bool heightHeld() const {
        return request_.state == StackWindowState::Maximized || request_.state == StackWindowState::MaximizedVertically;
    }
    bool widthHeld() const {
        return request_.state == StackWindowState::Maximized ||
               request_.state == StackWindowState::MaximizedHorizontally;
    }

    static std::size_t index(int i) { return static_cast<std::size_t>(i); }

    int total() const { return std::accumulate(heights_.begin(), heights_.end(), 0); }

    int floorOf(std::size_t i) const { return collapsed_[i] ? members_[i].caption : members_[i].least; }

    void open(int i, int height) {
        const std::size_t at = index(i);
        collapsed_[at] = false;
        heights_[at] = std::max(height, members_[at].least);
    }

    /// The step of fitting that collapses: the others, from the top, while the stack is higher than limit.
    void collapseOthersWhileAbove(int limit) {
        for (std::size_t i = 0; i < members_.size() && total() > limit; ++i) {
            if (static_cast<int>(i) == active_ || collapsed_[i] || !members_[i].mayCollapse) {
                continue;
            }
            collapsed_[i] = true;
            heights_[i] = members_[i].caption;
        }
    }

    /// Alone the active member is taller than the limit (an open height it once took in a maximized window,
    /// say): it takes what the others leave.
    void activeTakesWhatIsLeft(int limit) {
        if (total() > limit && active_ >= 0) {
            const std::size_t a = index(active_);
            heights_[a] = std::max(members_[a].least, heights_[a] - (total() - limit));
        }
    }

    /// A window whose height is its own is never higher than the work area: the open members give height up
    /// (the taker first, then the others bottom up, down to their least heights), then the others collapse
    /// from the top, and the active member takes what is left.
    void keepWithin(int limit) {
        if (total() <= limit) {
            return;
        }
        share(limit, false);
        collapseOthersWhileAbove(limit);
        activeTakesWhatIsLeft(limit);
    }

    /// The height of the members above member i.
    int above(int i) const { return std::accumulate(heights_.begin(), heights_.begin() + i, 0); }

    /// The member that takes a change of the window's height: the active one when it is open, else the
    /// lowest open one; -1 when every member is collapsed.
    int taker() const {
        if (active_ >= 0 && !collapsed_[index(active_)]) {
            return active_;
        }
        for (int i = static_cast<int>(members_.size()); i-- > 0;) {
            if (!collapsed_[index(i)]) {
                return i;
            }
        }
        return -1;
    }

    /// The members share out a maximized window `height` high (see share), the others collapsing from the
    /// top where even their least heights do not fit: the window keeps its size.
    void fill(int height, bool activeFirst) {
        if (activeFirst) {
            collapseOthersWhileAbove(height);
        }
        share(height, activeFirst);
        if (total() > height) {
            collapseOthersWhileAbove(height);
            share(height, activeFirst);
        }
    }

    /// Height gained goes to the taker (with every member collapsed, the active one, else the bottom one,
    /// opens to take it); height lost comes from the taker first and then from the others bottom up (from
    /// the others first when the active member is opening to fit), none below its least height.
    void share(int height, bool othersFirst) {
        int change = height - total();
        if (change > 0) {
            const int t = taker();
            if (t < 0) {
                // A collapsed member is its caption: given more, it opens, and holds at least its least height.
                const int opening = active_ >= 0 ? active_ : static_cast<int>(members_.size()) - 1;
                open(opening, heights_[index(opening)] + change);
            } else {
                heights_[index(t)] += change;
            }
            return;
        }
        std::vector<int> order;
        const int t = taker();
        if (t >= 0 && !othersFirst) {
            order.push_back(t);
        }
        for (int i = static_cast<int>(members_.size()); i-- > 0;) {
            if (i != t) {
                order.push_back(i);
            }
        }
        if (t >= 0 && othersFirst) {
            order.push_back(t);
        }
        for (const int i : order) {
            const std::size_t at = index(i);
            const int taken = std::min(-change, std::max(0, heights_[at] - floorOf(at)));
            heights_[at] -= taken;
            change += taken;
        }
    }

    Rect window() const {
        const Rect& now = request_.window;
        if ((heightHeld() && widthHeld()) || request_.state == StackWindowState::Minimized) {
            // Sized by the window system: another size would end the state (and restore a minimized window).
            return now;
        }
        int leastWidth = 1;
        for (const StackMemberShape& member : members_) {
            leastWidth = std::max(leastWidth, member.leastWidth);
        }
        const int width = widthHeld() ? now.width() : std::max(now.width(), leastWidth);
        int height = total();
        if (heightHeld()) {
            height = now.height();
        } else if (request_.change == StackChange::WindowSized) {
            // A size of the window system's that leaves room below the members is theirs (share gave it out);
            // within the work area.
            height = std::max(total(), request_.workArea.isEmpty() ? now.height()
                                                                    : std::min(now.height(), request_.workArea.height()));
        }
        // The clicked title stays where it was on the screen as the members above it fold or open.
        const int top = anchor_ >= 0 && !heightHeld() ? anchorTop_ - above(anchor_) : now.top;
        const Rect sized{now.left, top, now.left + width, top + height};
        const bool resized = width != now.width() || height != now.height() || top != now.top;
        const bool placed = request_.change == StackChange::Placed;
        if (request_.workArea.isEmpty() || (!resized && request_.change != StackChange::FitWorkArea && !placed)) {
            return sized;
        }
        // Along an extent the window system holds, the window stays where it put it.
        const Rect kept = placed ? placedInWorkArea(sized, request_.workArea) : keptInWorkArea(sized, request_.workArea);
        return {widthHeld() ? sized.left : kept.left, heightHeld() ? sized.top : kept.top,
                widthHeld() ? sized.right : kept.right, heightHeld() ? sized.bottom : kept.bottom};
    }

    const StackPlanRequest& request_;
    const std::vector<StackMemberShape>& members_;
    int active_ = -1;
    /// The member whose top stays on the screen, and where that top is; -1 for none.
    int anchor_ = -1;
    int anchorTop_ = 0;
    std::vector<bool> collapsed_;
    std::vector<int> heights_;
};

bool coversAny(const Rect& rect, const std::vector<Rect>& others) {
    return std::any_of(others.begin(), others.end(), [&](const Rect& other) {
        return rect.left < other.right && other.left < rect.right && rect.top < other.bottom &&
               other.top < rect.bottom;
    });
}

}  // namespace

StackPlan planStack(const StackPlanRequest& request) {
    if (request.members.empty()) {
        return {{}, {}, request.window};
    }
    return Planner(request).plan();
}

Rect keptInWorkArea(const Rect& rect, const Rect& work) {
    // Up or left only: a rectangle beyond the area's top or left edge already stays there.
    const int dx = std::min(0, std::max(work.right - rect.right, work.left - rect.left));
    const int dy = std::min(0, std::max(work.bottom - rect.bottom, work.top - rect.top));
    return rect.moved(dx, dy);
}

Rect placedInWorkArea(const Rect& rect, const Rect& work) {
    const Rect kept = keptInWorkArea(rect, work);
    return kept.moved(std::max(0, work.left - kept.left), std::max(0, work.top - kept.top));
}

Rect widenedToward(const Rect& rect, int width, const Rect& work, const std::vector<Rect>& keepClear) {
    if (rect.width() >= width) {
        return rect;
    }
    const int grow = width - rect.width();
    const Rect right{rect.left, rect.top, rect.left + width, rect.bottom};
    const Rect rightPart{rect.right, rect.top, rect.right + grow, rect.bottom};
    if (right.right <= work.right && !coversAny(rightPart, keepClear)) {
        return right;
    }
    const Rect left{rect.right - width, rect.top, rect.right, rect.bottom};
    const Rect leftPart{rect.left - grow, rect.top, rect.left, rect.bottom};
    if (left.left >= work.left && !coversAny(leftPart, keepClear)) {
        return left;
    }
    return work.isEmpty() ? right : keptInWorkArea(right, work);
}

int nextActiveMember(const std::vector<bool>& collapsed, int from, bool leaves) {
    const int count = static_cast<int>(collapsed.size());
    const auto nearest = [&](bool open) {
        for (int i = from + 1; i < count; ++i) {
            if (collapsed[static_cast<std::size_t>(i)] != open) {
                return i;
            }
        }
        for (int i = std::min(from, count) - 1; i >= 0; --i) {
            if (collapsed[static_cast<std::size_t>(i)] != open) {
                return i;
            }
        }
        return -1;
    };
    if (const int open = nearest(true); open >= 0) {
        return open;
    }
    if (!leaves) {
        return from >= 0 && from < count ? from : -1;
    }
    return nearest(false);
}

}  // namespace quorvalen
