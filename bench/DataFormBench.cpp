// A server's form from the moment it reaches the UI thread until a key pressed behind it is handled: the
// form is read (`DataForm`, or `RegisterDataForm` for a registration), its dialog made (`DataFormDialog`) and
// shown, a key event is posted to the dialog, and the clock stops when the dialog receives it, after its
// layout and first paint. The inputs are hostile forms a service could send within a 512 KiB stanza:
//   0  10,000 compact fields (<field var='N'/>), 170 KB, as found;
//   1  compact fields up to 512 KiB (about 27,000);
//   2  4,000 labelled text fields with a value;
//   3  a legacy registration form with 10,000 extra fields;
//   4  one list-multi field of 512 KiB of options, each also an initial value;
//   5  one list-single field of 512 KiB of options;
//   6  a legacy form of 512 KiB of instructions;
//   7  one fixed field of 500,000 characters in one word;
//   8  one text field whose label is 500,000 characters in one word;
//   9  one text-multi field of 500,000 characters in one line;
//  10  CAPTCHA fields up to 512 KiB, each with its own 512 x 512 PNG picture (the largest taken);
//  11  text-multi fields up to 512 KiB, each holding one word of 5,000 characters;
//  12  text-single fields up to 512 KiB, each holding one word of 5,000 characters;
//  13  one list-multi field of 512 KiB of options with labels of 300 characters;
//  14  labelled fields of the costliest controls in turn (lists of both kinds with five options, multi-line
//      edits, check boxes), up to 512 KiB;
//  15  every limit at once: a list-multi field of 1,000 options with labels of 300 characters, four
//  text-multi
//      fields of one word of 4,000 characters, a CAPTCHA of 512 x 512 pixels, then the costliest controls
//      up to 512 KiB.
// Anchor: a bare QDialog with as many one-line edits and labels as the program's dialog of the same input
// shows, placed by hand in a scroll area, made and shown the same way. Counters: the fields and controls
// the dialog shows, and the heap the shown form holds (MB). Runs on Qt's offscreen platform, DejaVu at 96
// DPI.
#include "UiThreadProbes.h"

#include "app/DataForm.h"
#include "app/RegisterDataForm.h"
#include "base/XmlDocument.h"
#include "platform/QtText.h"
#include "ui/dialogs/DataFormDialog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>

using namespace quorvalen;

using bench::heapInUse;
using bench::KeySeen;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStanzaLimit = 512 * 1024;
/// What the iq around the query takes of the stanza.
constexpr int kEnvelope = 200;

enum Input {
    CompactFields,
    CompactFieldsToLimit,
    LabelledFields,
    LegacyRegistration,
    ListMulti,
    ListSingle,
    Instructions,
    LongFixedText,
    LongLabel,
    LongTextMulti,
    CaptchaPictures,
    LongTextMultis,
    LongTextSingles,
    LongOptionLabels,
    CostlyControls,
    EveryLimit,
    kInputCount
};

String searchForm(const String& fields) {
    return "<query xmlns='jabber:iq:search'><x xmlns='jabber:x:data' type='form'>" + fields + "</x></query>";
}

/// Pieces made by piece(i) until the next would not fit in the stanza with the rest.
String piecesToLimit(int reserved, const std::function<String(int)>& piece) {
    String out;
    for (int i = 0;; ++i) {
        const String next = piece(i);
        if (out.length() + next.length() + reserved + kEnvelope > kStanzaLimit) {
            return out;
        }
        out += next;
    }
}

/// A 512 x 512 PNG of one colour with a line, as base64: a few KB that decode to 1 MB.
String largestPicture(int seed) {
    QImage picture(512, 512, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(seed % 360, 80, 230));
    for (int x = 0; x < 512; ++x) {
        picture.setPixel(x, (x + seed) % 512, 0xFF000000);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return String::fromUtf8(bytes.toBase64().toStdString());
}

String longWord(int length = 500 * 1000) {
    return fromQString(QString(length, QLatin1Char('x')));
}

/// A labelled field of one of the costliest controls by i, with five options and an initial value.
String costlyControl(int i) {
    static const char16_t* const types[] = {u"list-multi", u"list-single", u"text-multi", u"jid-multi",
                                            u"boolean"};
    String options;
    for (int o = 0; o < 5; ++o) {
        options += "<option label='Choice " + String::number(o) + "'><value>" + String::number(o) +
                   "</value></option>";
    }
    const String n = String::number(i);
    return "<field type='" + String(types[i % 5]) + "' var='f" + n + "' label='Field " + n + "'>" + options +
           "<value>1</value></field>";
}

String inputXml(int input) {
    switch (input) {
        case CompactFields: {
            String fields;
            for (int i = 0; i < 10000; ++i) {
                fields += "<field var='" + String::number(i) + "'/>";
            }
            return searchForm(fields);
        }
        case CompactFieldsToLimit:
            return searchForm(
                piecesToLimit(100, [](int i) { return "<field var='" + String::number(i) + "'/>"; }));
        case LabelledFields: {
            String fields;
            for (int i = 0; i < 4000; ++i) {
                const String n = String::number(i);
                fields += "<field type='text-single' var='f" + n + "' label='Field " + n + "'><value>value " +
                          n + "</value></field>";
            }
            return searchForm(fields);
        }
        case LegacyRegistration: {
            String fields =
                u"<instructions>Choose a user name and password.</instructions><username/><password/>";
            for (int i = 0; i < 10000; ++i) {
                fields += "<extra" + String::number(i) + "/>";
            }
            return "<query xmlns='jabber:iq:register'>" + fields + "</query>";
        }
        case ListMulti:
        case ListSingle: {
            const String type = input == ListMulti ? u"list-multi" : u"list-single";
            const String options = piecesToLimit(200, [input](int i) {
                const String n = String::number(i);
                // Every option of the multiple list is also an initial value (the options then take half).
                return "<option label='Option " + n + "'><value>" + n + "</value></option>" +
                       (input == ListMulti ? "<value>" + n + "</value>" : String());
            });
            return searchForm("<field type='" + type + "' var='list' label='Pick'>" + options + "</field>");
        }
        case Instructions:
            return "<query xmlns='jabber:iq:register'>" +
                   piecesToLimit(100, [](int) { return String(u"<instructions>Read me.</instructions>"); }) +
                   "<username/></query>";
        case LongFixedText:
            return searchForm("<field type='fixed'><value>" + longWord() + "</value></field>");
        case LongLabel:
            return searchForm("<field var='a' label='" + longWord() + "'/>");
        case LongTextMulti:
            return searchForm("<field type='text-multi' var='a'><value>" + longWord() + "</value></field>");
        case CaptchaPictures: {
            const String picture = largestPicture(7);
            const int each = picture.length() + 260;
            String fields;
            String data;
            for (int i = 0; fields.length() + data.length() + each + kEnvelope < kStanzaLimit; ++i) {
                const String cid = "sha1+" + String::number(i) + "@bob.xmpp.org";
                fields +=
                    "<field var='ocr" + String::number(i) +
                    "' label='Text'><media xmlns='urn:xmpp:media-element'><uri type='image/png'>cid:" + cid +
                    "</uri></media></field>";
                data +=
                    "<data xmlns='urn:xmpp:bob' cid='" + cid + "' type='image/png'>" + picture + "</data>";
            }
            return "<query xmlns='jabber:iq:register'><x xmlns='jabber:x:data' type='form'>" + fields +
                   "</x>" + data + "</query>";
        }
        case LongTextMultis:
        case LongTextSingles: {
            const String type = input == LongTextMultis ? u"text-multi" : u"text-single";
            const String word = longWord(5000);
            return searchForm(piecesToLimit(100, [&](int i) {
                return "<field type='" + type + "' var='t" + String::number(i) + "'><value>" + word +
                       "</value></field>";
            }));
        }
        case LongOptionLabels: {
            const String label = longWord(300);
            return searchForm("<field type='list-multi' var='list' label='Pick'>" +
                              piecesToLimit(100,
                                            [&](int i) {
                                                return "<option label='" + label + "'><value>" +
                                                       String::number(i) + "</value></option>";
                                            }) +
                              "</field>");
        }
        case CostlyControls:
            return searchForm(piecesToLimit(100, costlyControl));
        case EveryLimit: {
            const String label = longWord(300);
            String fields = u"<field type='list-multi' var='list' label='Pick'>";
            for (int i = 0; i < 1000; ++i) {
                fields += "<option label='" + label + "'><value>" + String::number(i) + "</value></option>";
            }
            fields += u"</field>";
            for (int i = 0; i < 4; ++i) {
                fields += "<field type='text-multi' var='t" + String::number(i) + "'><value>" +
                          longWord(4000) + "</value></field>";
            }
            const String picture = largestPicture(3);
            fields +=
                u"<field var='ocr' label='Text'><media xmlns='urn:xmpp:media-element'>"
                u"<uri type='image/png'>cid:sha1+pic@bob.xmpp.org</uri></media></field>";
            const String data = "<data xmlns='urn:xmpp:bob' cid='sha1+pic@bob.xmpp.org' type='image/png'>" +
                                picture + "</data>";
            fields += piecesToLimit(fields.length() + data.length() + 100, costlyControl);
            return "<query xmlns='jabber:iq:register'><x xmlns='jabber:x:data' type='form'>" + fields +
                   "</x>" + data + "</query>";
        }
    }
    return String();
}

std::unique_ptr<DataForm> readForm(int input, const XmlDocument& query) {
    if (input == LegacyRegistration || input == Instructions || input == CaptchaPictures ||
        input == EveryLimit) {
        return std::make_unique<RegisterDataForm>(u"Register a new account (example.net)", u"example.net",
                                                  query, ServiceEndpoints());
    }
    return std::make_unique<DataForm>(u"Search (search.example.net)", u"search.example.net", query,
                                      ServiceEndpoints());
}

/// Shows the dialog, posts a key to it and delivers events until it has the key: the time (s) from start.
double untilKeyHandled(QDialog* dialog, Clock::time_point start) {
    KeySeen seen;
    dialog->installEventFilter(&seen);
    dialog->show();
    QCoreApplication::postEvent(dialog, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
    while (!seen.seen) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    dialog->removeEventFilter(&seen);
    QCoreApplication::processEvents();
    return std::chrono::duration<double>(seen.at - start).count();
}

int shownControls(QDialog* dialog) {
    int count = 0;
    for (const QWidget* widget : dialog->findChildren<QWidget*>()) {
        count += widget->objectName().toInt() >= 100 && widget->objectName().toInt() < 944 ? 1 : 0;
    }
    return count;
}

void allInputs(benchmark::internal::Benchmark* benchmark) {
    for (int input = 0; input < kInputCount; ++input) {
        benchmark->Arg(input);
    }
}

void BM_FormUntilKey(benchmark::State& state) {
    const int input = static_cast<int>(state.range(0));
    const String xml = inputXml(input);
    double heap = 0;
    int fields = 0;
    int controls = 0;
    for (auto _ : state) {
        // The connection hands the UI thread a parsed copy of the stanza.
        const XmlDocument query(xml);
        const std::size_t before = heapInUse();
        const Clock::time_point start = Clock::now();
        std::unique_ptr<DataForm> form = readForm(input, query);
        auto dialog = std::make_unique<DataFormDialog>(*form, nullptr);
        state.SetIterationTime(untilKeyHandled(dialog->dialog(), start));
        heap = static_cast<double>(heapInUse() - before) / (1024.0 * 1024.0);
        fields = form->fieldCount();
        controls = shownControls(dialog->dialog());
    }
    state.counters["stanza_kb"] = static_cast<double>(xml.toUtf8().size()) / 1024.0;
    state.counters["fields"] = fields;
    state.counters["controls"] = controls;
    state.counters["heap_mb"] = heap;
}
BENCHMARK(BM_FormUntilKey)->Apply(allInputs)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The anchor: as many labelled one-line edits as the program's dialog showed for the input, in a bare
/// dialog.
void BM_BareDialogUntilKey(benchmark::State& state) {
    const int input = static_cast<int>(state.range(0));
    const XmlDocument query(inputXml(input));
    std::unique_ptr<DataForm> form = readForm(input, query);
    int rows = 0;
    {
        DataFormDialog measured(*form, nullptr);
        rows = measured.dialog() != nullptr ? shownControls(measured.dialog()) / 2 : 0;
    }
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto dialog = std::make_unique<QDialog>();
        auto* scroll = new QScrollArea(dialog.get());
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        scroll->setWidget(content);
        auto* layout = new QVBoxLayout(dialog.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
        for (int i = 0; i < rows; ++i) {
            auto* label = new QLabel(QStringLiteral("Field %1").arg(i), content);
            label->setGeometry(20, 10 + i * 26, 150, 24);
            auto* edit = new QLineEdit(QStringLiteral("value %1").arg(i), content);
            edit->setGeometry(190, 10 + i * 26, 210, 24);
        }
        content->setMinimumHeight(10 + rows * 26 + 65);
        dialog->resize(420, 480);
        state.SetIterationTime(untilKeyHandled(dialog.get(), start));
    }
    state.counters["controls"] = rows * 2;
}
BENCHMARK(BM_BareDialogUntilKey)->Apply(allInputs)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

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
