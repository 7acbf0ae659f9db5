// The owner-drawn list with 10,000 rows of 40 to 56 pixels (a large roster) in a 300 x 600 window: one
// viewport paint, a pointer move that changes the selection, Page Down and End, each with the repaint it
// causes. The anchor is a QListView over a list model whose delegate paints the same rows with the same code.
// Runs on Qt's offscreen platform with DejaVu at 96 DPI.
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/DrawableItem.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/toolkit/ScrollViewListener.h"

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quorvalen;

namespace {

constexpr int kRows = 10000;
constexpr int kWidth = 300;
constexpr int kHeight = 600;

int rowHeight(int index) {
    return 40 + (index * 7) % 17;
}

/// The texts of every row, made once and shared by both lists.
struct RowTexts {
    std::vector<String> names;
    std::vector<String> statuses;
    RowTexts() {
        for (int i = 0; i < kRows; ++i) {
            names.emplace_back(("Contact number " + std::to_string(i + 1)).c_str());
            statuses.emplace_back(i % 3 == 0 ? "Away: back after lunch" : "Available");
        }
    }
};

const RowTexts& texts() {
    static const RowTexts made;
    return made;
}

/// Counts rows painted, so each figure can show that its operation repainted.
int64_t rowsPainted = 0;

/// One contact-like row: selection band, a presence dot, the name in bold, the status in grey, a separator.
void paintRow(Canvas& canvas, int index, int width, int height, bool selected) {
    ++rowsPainted;
    canvas.setColor(selected ? 0xD6D9E5 : 0xFFFFFF);
    canvas.fillRect(0, 0, width, height);
    canvas.setColor(index % 3 == 0 ? 0xE8A317 : 0x3CB043);
    canvas.fillRect(8, height / 2 - 12, 10, 10);
    canvas.setFont(defaultBoldFont());
    canvas.setColor(0x000000);
    canvas.drawText(texts().names[static_cast<std::size_t>(index)], 26, height / 2 - 16,
                    Canvas::AnchorTop | Canvas::AnchorLeft);
    canvas.setFont(defaultFont());
    canvas.setColor(0x808080);
    canvas.drawText(texts().statuses[static_cast<std::size_t>(index)], 26, height / 2 + 1,
                    Canvas::AnchorTop | Canvas::AnchorLeft);
    if (!selected) {
        canvas.setColor(0xF0F0F0);
        canvas.fillRect(6, height - 1, width - 8, 1);
    }
}

class BenchRow : public DrawableItem {
public:
    explicit BenchRow(int index) : index_(index), height_(rowHeight(index)) {}
    void draw(Canvas& canvas, bool selected) override { paintRow(canvas, index_, width_, height_, selected); }
    void layout(int width) override { width_ = width; }
    int height() const override { return height_; }
    bool isKind(int kind) const override { return kind == KindContact; }
    bool onMouseMove(int, int, int, int) override { return false; }
    int hitTest(int, int, int, int) override { return 0; }

private:
    int index_;
    int height_;
    int width_ = 0;
};

class RowModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kRows; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(index.row()) : QVariant();
    }
};

/// Paints the row of the list's own rows through a canvas over the view's painter.
class RowDelegate : public QStyledItemDelegate {
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        Canvas canvas(*painter, option.rect);
        canvas.setOrigin(option.rect.x(), option.rect.y());
        canvas.setClip(option.rect);
        paintRow(canvas, index.row(), option.rect.width(), option.rect.height(),
                 option.state.testFlag(QStyle::State_Selected));
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return QSize(kWidth, rowHeight(index.row()));
    }
};

struct Lists {
    ScrollViewListener listener;
    ScrollView scrollView{nullptr, &listener};
    RowModel model;
    RowDelegate delegate;
    QListView listView;

    Lists() {
        scrollView.resize(kWidth, kHeight);
        scrollView.show();
        for (int i = 0; i < kRows; ++i) {
            scrollView.addItem(new BenchRow(i), false);
        }
        scrollView.relayout();

        listView.setItemDelegate(&delegate);
        listView.setModel(&model);
        listView.setMouseTracking(true);
        listView.setSelectionMode(QAbstractItemView::SingleSelection);
        listView.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        listView.setFrameShape(QFrame::NoFrame);
        listView.resize(kWidth, kHeight);
        // The row under the pointer becomes the current, selected row, as in the list.
        QObject::connect(&listView, &QAbstractItemView::entered, &listView, [this](const QModelIndex& index) {
            listView.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        });
        listView.show();
        QCoreApplication::processEvents();
    }
};

/// Made on first use and kept to the end: the widgets must not outlive the application object.
Lists& lists() {
    static Lists* made = new Lists;
    return *made;
}

void settle() {
    QCoreApplication::processEvents();
}

void sendKey(QWidget* target, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

void sendMove(QWidget* viewport, int y) {
    const QPoint at(40, y);
    QMouseEvent event(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

/// Puts a list at the top (0) or on its last page (1), where the list sums every row above.
void place(QAbstractScrollArea& view, int64_t where) {
    view.verticalScrollBar()->setValue(where == 0 ? 0 : view.verticalScrollBar()->maximum());
    settle();
}

void reportRows(benchmark::State& state, int64_t before) {
    state.counters["rows_painted"] =
        benchmark::Counter(static_cast<double>(rowsPainted - before), benchmark::Counter::kAvgIterations);
}

void benchPaint(benchmark::State& state, QAbstractScrollArea& view) {
    place(view, state.range(0));
    const int64_t before = rowsPainted;
    for (auto _ : state) {
        view.viewport()->repaint();
    }
    reportRows(state, before);
}

/// The pointer moves between two rows; each move selects the row under it and repaints.
void benchMouseMove(benchmark::State& state, QAbstractScrollArea& view) {
    place(view, state.range(0));
    const int64_t before = rowsPainted;
    int turn = 0;
    for (auto _ : state) {
        sendMove(view.viewport(), (turn++ % 2) == 0 ? 100 : 300);
        settle();
    }
    reportRows(state, before);
}

/// The key and its repaint, each time from the state `reset` makes (not timed).
void benchKey(benchmark::State& state, QWidget& view, int key, const std::function<void()>& reset) {
    const int64_t before = rowsPainted;
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        settle();
        state.ResumeTiming();
        sendKey(&view, key);
        settle();
    }
    reportRows(state, before);
}

void BM_ScrollViewPaint(benchmark::State& state) {
    benchPaint(state, lists().scrollView);
}
void BM_ListViewPaint(benchmark::State& state) {
    benchPaint(state, lists().listView);
}

void BM_ScrollViewMouseMove(benchmark::State& state) {
    benchMouseMove(state, lists().scrollView);
}
void BM_ListViewMouseMove(benchmark::State& state) {
    benchMouseMove(state, lists().listView);
}

/// Page Down from row 5,000 selected at the top of the window.
void BM_ScrollViewPageDown(benchmark::State& state) {
    ScrollView& view = lists().scrollView;
    benchKey(state, view, Qt::Key_PageDown, [&] {
        view.setSelection(kRows / 2);
        view.verticalScrollBar()->setValue(view.heightOfFirst(kRows / 2));
    });
}
void BM_ListViewPageDown(benchmark::State& state) {
    QListView& view = lists().listView;
    const QModelIndex start = lists().model.index(kRows / 2, 0);
    benchKey(state, view, Qt::Key_PageDown, [&] {
        view.selectionModel()->setCurrentIndex(start, QItemSelectionModel::ClearAndSelect);
        view.scrollTo(start, QAbstractItemView::PositionAtTop);
    });
}

/// End from the first row selected at the top.
void BM_ScrollViewEnd(benchmark::State& state) {
    ScrollView& view = lists().scrollView;
    benchKey(state, view, Qt::Key_End, [&] {
        view.setSelection(0);
        view.verticalScrollBar()->setValue(0);
    });
}
void BM_ListViewEnd(benchmark::State& state) {
    QListView& view = lists().listView;
    const QModelIndex first = lists().model.index(0, 0);
    benchKey(state, view, Qt::Key_End, [&] {
        view.selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
        view.verticalScrollBar()->setValue(0);
    });
}

/// What the paint at the last page spends on finding its first row: the heights of all rows, summed.
void BM_ScrollViewSumOfHeights(benchmark::State& state) {
    ScrollView& view = lists().scrollView;
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.heightOfFirst(kRows));
    }
}

}  // namespace

BENCHMARK(BM_ScrollViewSumOfHeights)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollViewPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListViewPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollViewMouseMove)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListViewMouseMove)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollViewPageDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListViewPageDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollViewEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListViewEnd)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 1);
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
