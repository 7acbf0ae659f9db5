#include "FormattedText.h"

#include "ui/toolkit/Canvas.h"

namespace quorvalen {

namespace {

constexpr int kNoWidthLimit = 1000000000;

/// One pass of line breaking over the runs. The pending text starts at `s_`; `b_` is the index after the
/// last space seen, where the line may break.
class LineBreaker {
public:
    LineBreaker(const String& text, int width, int maxLines, const TextMetrics& metrics)
        : text_(text), width_(width), maxLines_(maxLines), metrics_(metrics) {}

    /// Lays out one run; false when the line limit was reached and layout stops.
    bool addRun(const FormatElement& run) {
        run_ = &run;
        const int end = run.start + run.length;
        for (int j = run.start; j < end; ++j) {
            const char16_t unit = text_.charAt(j);
            const bool newline = unit == u'\n';
            if (unit != u' ' && !newline && j != end - 1) {
                continue;
            }
            const int w = measure(s_, j + 1);
            if (static_cast<long long>(line_.width) + w > width_) {
                if (!wrap(j, newline)) {
                    return false;
                }
            } else if (newline) {
                add(s_, j, w);
                if (!close()) {
                    return false;
                }
                s_ = b_ = j + 1;
            } else {
                b_ = j + 1;
            }
        }
        // Whatever is pending ends with the run, so that every piece keeps one font and colour.
        add(s_, end, measure(s_, end));
        s_ = end;
        return true;
    }

    /// The lines made; a partly filled last line is kept only when the whole text was laid out.
    Vector<FormatLine> finish(bool complete) {
        if (complete && !line_.empty()) {
            lines_.push_back(std::move(line_));
        }
        return std::move(lines_);
    }

private:
    /// The text up to the break opportunity at j does not fit on the current line.
    bool wrap(int j, bool newline) {
        if (b_ > s_) {  // the words before the last break fit: they end the line
            add(s_, b_, measure(s_, b_));
            s_ = b_;
        }
        if (!line_.empty() && !close()) {
            return false;
        }
        b_ = j + 1;
        // A newline is not placed itself, but it still ends its line: the text before it goes on a line
        // of its own even when it had to wrap.
        const int last = newline ? j : j + 1;
        const int alone = measure(s_, j + 1);
        if (alone > width_) {
            // Wider than a whole line: split after the last unit that fits, as often as needed.
            for (int k = s_; k < last; ++k) {
                if (measure(s_, k + 1) > width_) {
                    add(s_, k, measure(s_, k));
                    if (!close()) {
                        return false;
                    }
                    s_ = k;
                }
            }
            if (!newline) {
                return true;  // the rest stays pending
            }
        }
        if (newline) {
            add(s_, j, measure(s_, j + 1));
            if (!close()) {
                return false;
            }
            s_ = b_ = j + 1;
            return true;
        }
        add(s_, j + 1, alone);
        s_ = j + 1;
        return true;
    }

    /// Width of [from, to) in the run's font. The same stretch is often asked for twice in a row (the
    /// pending text at a break, then again when it is placed), and measuring shapes the text, so the last
    /// two answers are kept.
    int measure(int from, int to) {
        for (const Measured& m : measured_) {
            if (m.from == from && m.to == to && m.run == run_) {
                return m.width;
            }
        }
        const int width = metrics_.width(run_->font, text_, from, to - from);
        measured_[next_] = {run_, from, to, width};
        next_ = 1 - next_;
        return width;
    }

    void add(int from, int to, int width) {
        line_.addElement(FormatElement(from, to - from, run_->font, run_->colour, width), metrics_);
    }

    /// Ends the current line; false when that makes the line limit.
    bool close() {
        lines_.push_back(std::move(line_));
        line_ = FormatLine();
        return maxLines_ <= 0 || lines_.count() < maxLines_;
    }

    const String& text_;
    const int width_;
    const int maxLines_;
    const TextMetrics& metrics_;
    const FormatElement* run_ = nullptr;
    int s_ = 0;
    int b_ = 0;
    FormatLine line_;
    Vector<FormatLine> lines_;
    struct Measured {
        const FormatElement* run = nullptr;
        int from = -1;
        int to = -1;
        int width = 0;
    };
    Measured measured_[2];
    int next_ = 0;
};

}  // namespace

void FormattedText::append(const String& text, uint32_t colour, const FontRef& font) {
    runs_.push_back(FormatElement(text_.length(), text.length(), font, colour, 0));
    text_ += text;
}

void FormattedText::layout(QSize* size, const TextMetrics& metrics) {
    if (size == nullptr) {
        return;
    }
    LineBreaker breaker(text_, size->width() > 0 ? size->width() : kNoWidthLimit, maxLines_, metrics);
    bool complete = true;
    for (const FormatElement& run : runs_) {
        if (!breaker.addRun(run)) {
            complete = false;
            break;
        }
    }
    lines_ = breaker.finish(complete);
    int height = 0;
    for (const FormatLine& line : lines_) {
        height += line.height;
    }
    size->setHeight(height);
}

Vector<FormattedText::PlacedPiece> FormattedText::placedPieces() const {
    Vector<PlacedPiece> placed;
    const int width = rect_.width();
    int y = 0;
    for (const FormatLine& line : lines_) {
        if (y >= scrollOffset_ + rect_.height()) {
            break;
        }
        if (y + line.height < scrollOffset_) {
            y += line.height;
            continue;
        }
        int x = 0;
        if (alignment_ == AlignRight) {
            x = width - line.width;
        } else if (alignment_ == AlignCentre) {
            x = (width - line.width) / 2;
        }
        for (const FormatElement& piece : line) {
            placed.push_back({&piece, x, y + line.ascent - scrollOffset_});
            x += piece.width;
        }
        y += line.height;
    }
    return placed;
}

void FormattedText::paint(Canvas& canvas) const {
    const QPoint origin = canvas.origin();
    const QRect clip = canvas.clip();
    canvas.setOrigin(origin.x() + rect_.left, origin.y() + rect_.top);
    canvas.setClip(rect_.moved(origin.x(), origin.y()).toQRect());
    for (const PlacedPiece& placed : placedPieces()) {
        const FormatElement& piece = *placed.piece;
        canvas.setFont(piece.font);
        canvas.setColor(piece.colour);
        canvas.drawText(text_.substring(piece.start, piece.start + piece.length), placed.x, placed.baseline,
                        Canvas::AnchorLeft | Canvas::AnchorBaseline);
    }
    canvas.setClip(clip);
    canvas.setOrigin(origin.x(), origin.y());
}

}  // namespace quorvalen
