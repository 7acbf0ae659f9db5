// The data-form dialog on a private X server: its size and scrolling, the controls' initial state and what
// they submit, the checks behind OK, a form cut to its limits, a refused CAPTCHA picture, the password
// change, and pictures of a form with every field type, of a CAPTCHA and of those states.
#include "support/Screenshots.h"
#include "support/StringPrinter.h"

#include "app/DataForm.h"
#include "app/PasswordChangeForm.h"
#include "app/RegisterDataForm.h"
#include "base/XmlDocument.h"
#include "ui/dialogs/DataFormDialog.h"
#include "ui/toolkit/CDialogTemplate.h"
#include "ui/toolkit/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>

#include <memory>
#include <set>

using namespace quorvalen;
using dialogtest::control;
using dialogtest::shownWindow;
using dialogtest::whenRunning;

namespace {

// Every form built in this file gets these default-constructed endpoints. Nothing is set here, so
// an expectation tied to a domain, such as those for quorvalen.example below, rests on the
// defaults of ServiceEndpoints.
const ServiceEndpoints kEndpoints;

// The alpha byte is FF because pixel() on an RGB32 image reports full opacity. With another alpha
// the comparison in the CAPTCHA test could not match.
constexpr QRgb kCaptchaBackground = 0xFFE8D8A0;

/// A CAPTCHA-like picture, 150 x 50 pixels (or as given) with letters on a sand-coloured ground, as base64
/// PNG.
String captchaPicture(int width = 150, int height = 50) {
    QImage picture(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the fill has to come before any drawing.
    picture.fill(kCaptchaBackground);
    QPainter painter(&picture);
    QFont font = painter.font();
    font.setPixelSize(30);
    font.setItalic(true);
    painter.setFont(font);
    painter.setPen(QColor(0x40, 0x30, 0x90));
    // The drawing keeps to fixed coordinates whatever size is asked for. The letters begin at x 20
    // and the line runs from (0, 40) up to (150, 10), so the top left corner stays plain ground,
    // and the CAPTCHA test samples a pixel there.
    painter.drawText(QRect(20, 0, 130, 50), Qt::AlignVCenter, QStringLiteral("W7kq2"));
    painter.drawLine(0, 40, 150, 10);
    // The painter is still in scope when the image is saved, so painting is ended explicitly
    // first.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // Base64 is plain ASCII, so the conversion from UTF-8 cannot change it.
    return String::fromUtf8(bytes.toBase64().toStdString());
}

// The caller owns the form and must keep it alive longer than the dialog: the dialog works on this
// very object, and the tests read the answers back from it with submitXml(). The default jid is a
// service other than the quorvalen.example that some tests pass.
std::unique_ptr<DataForm> readForm(const String& xml, const String& jid = u"search.example.test") {
    return std::make_unique<DataForm>(String(u"Search"), jid, XmlDocument(xml), kEndpoints);
}

// The fields go in as they are, without escaping, so they must already be well-formed XML. A title
// or instructions element can be passed the same way, as the picture test does.
String xform(const String& fields) {
    return "<query xmlns='jabber:iq:search'><x xmlns='jabber:x:data' type='form'>" + fields + "</x></query>";
}

// Gives fields f0 to f(count - 1) without a type, which in a data form means text-single, and
// without a label. With count 3 the names are f0, f1 and f2, and a count of 0 gives an empty
// string.
String textFields(int count) {
    String fields;
    for (int i = 0; i < count; ++i) {
        fields += "<field var='f" + String::number(i) + "'/>";
    }
    return fields;
}

// Relies on the dialog holding a scroll area, because findChild() would otherwise give null and
// the next call would go through it.
QScrollBar* scrollBar(QDialog* dialog) {
    return dialog->findChild<QScrollArea*>()->verticalScrollBar();
}

// Adds nothing to the shared fixture. It gives the tests their suite name, and the main window
// they use as parent comes from the base.
class DataFormDialogTest : public dialogtest::DialogTest {};

TEST_F(DataFormDialogTest, TallFormsScrollInsideTheHighestDialogAndShortOnesFit) {
    const auto tall = readForm(xform(textFields(30)));
    DataFormDialog tallDialog(*tall, &main);
    QDialog* dialog = tallDialog.dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Ten pixels lie above the first field, each field takes a row of 26, and 65 more do not
    // depend on the number of fields: 10 + 780 + 65 = 855. That is well over the 480 pixels the
    // dialog is given, so it has to scroll.
    EXPECT_EQ(tallDialog.contentHeight(), 10 + 30 * 26 + 65);
    EXPECT_EQ(dialog->size(), QSize(420, 480));
    EXPECT_EQ(dialog->minimumHeight(), 480);
    QScrollBar* bar = scrollBar(dialog);
    ASSERT_TRUE(bar->isVisible());
    // A scroll area's page step is the height of its visible part, so this maximum lets the user
    // reach the last pixel of the content and nothing beyond it.
    EXPECT_EQ(bar->maximum(), tallDialog.contentHeight() - bar->pageStep());

    // Scrolling brings the last field and the buttons into view.
    QWidget* last = control(dialog, 129);
    QWidget* ok = control(dialog, 1);
    ASSERT_TRUE(last != nullptr && ok != nullptr);
    // mapTo() includes the scroll offset. A y beyond the dialog's height therefore means that OK
    // is out of view, not just low in the content.
    EXPECT_GT(ok->mapTo(dialog, QPoint(0, 0)).y(), dialog->height());
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    // This maps the button's lower edge, not its top, so the whole button has to be in view.
    EXPECT_LT(ok->mapTo(dialog, QPoint(0, ok->height())).y(), dialog->height());
    EXPECT_GE(last->mapTo(dialog, QPoint(0, 0)).y(), 0);

    // A new size starts again at the top.
    dialog->resize(500, 400);
    // The height asked for, 400, is below the minimum of 480, and Qt keeps a widget within its
    // minimum size. So the width grows from 420 to 500 while the height stays, and the layout must
    // still be done again.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    // At scroll position 0 the first field is back at its top margin of 10 pixels. An offset left
    // over from the scrolling above would give a smaller y.
    EXPECT_EQ(control(dialog, 100)->mapTo(dialog, QPoint(0, 0)).y(), 10);
    EXPECT_EQ(control(dialog, 100)->width(), control(dialog, 100)->parentWidget()->width() - 30);

    const auto shortForm = readForm(xform(textFields(3)));
    DataFormDialog shortDialog(*shortForm, &main);
    shortDialog.dialog()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shortDialog.dialog()));
    // Three rows give 10 + 78 + 65 = 153 pixels. The dialog opens 10 pixels higher than that, at
    // 163, yet may be shrunk to the bare 153, so nothing needs a scroll bar.
    EXPECT_EQ(shortDialog.contentHeight(), 10 + 3 * 26 + 65);
    EXPECT_EQ(shortDialog.dialog()->size(), QSize(420, shortDialog.contentHeight() + 10));
    EXPECT_EQ(shortDialog.dialog()->minimumHeight(), shortDialog.contentHeight());
    EXPECT_FALSE(scrollBar(shortDialog.dialog())->isVisible());
}

TEST_F(DataFormDialogTest, ControlsStartWithTheFormsValuesAndSubmitWhatTheUserLeftInThem) {
    // Control ids count up from 100 in field order: agree is 100, about 101, friends 102, langs
    // 103 and country 104. The chosen languages are given as c, then b, so that the result can
    // show whether option order or arrival order wins.
    const String fields =
        u"<field type='boolean' var='agree' label='I agree'><value>true</value></field>"
        u"<field type='text-multi' var='about'><value>a</value><value>b</value></field>"
        u"<field type='jid-multi' "
        u"var='friends'><value>x@example.test</value><value>y@example.test</value></field>"
        u"<field type='list-multi' var='langs'><option label='A'><value>a</value></option>"
        u"<option label='B'><value>b</value></option><option label='C'><value>c</value></option>"
        u"<value>c</value><value>b</value></field>"
        u"<field type='list-single' var='country'><option label='One'><value>1</value></option>"
        u"<option label='Two'><value>2</value></option><value>2</value></field>";
    // Two things differ from what came in although nobody touched the form: the boolean sent as
    // true goes back as 1, and the languages go back as b, c because they are collected in option
    // order.
    const String untouched =
        u"<x xmlns='jabber:x:data' type='submit'><field var='agree'><value>1</value></field>"
        u"<field var='about'><value>a</value><value>b</value></field>"
        u"<field var='friends'><value>x@example.test</value><value>y@example.test</value></field>"
        u"<field var='langs'><value>b</value><value>c</value></field>"
        u"<field var='country'><value>2</value></field></x>";

    // Untouched, OK gives back what came.
    auto form = readForm(xform(fields));
    // This has to be set up before run(), which does not return until the dialog has ended. The
    // click on control 1 in the last line of the callback is what ends it.
    whenRunning([] {
        QWidget* dialog = shownWindow(QStringLiteral("dataForm"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(control<QCheckBox>(dialog, 100)->isChecked());
        EXPECT_EQ(control<QCheckBox>(dialog, 100)->text(), QStringLiteral("I agree"));
        EXPECT_EQ(control(dialog, 700), nullptr);  // the check box carries the label
        EXPECT_EQ(control<QPlainTextEdit>(dialog, 101)->toPlainText(), QStringLiteral("a\nb"));
        EXPECT_EQ(control<QPlainTextEdit>(dialog, 102)->toPlainText(),
                  QStringLiteral("x@example.test, y@example.test"));
        auto* list = control<QListWidget>(dialog, 103);
        ASSERT_EQ(list->count(), 3);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(list->item(row)->text(), QString(QChar(u'A' + row)));
            // Row 0 is option A, whose value a is not among the field's values. B and C are, so
            // only the first row starts unchecked.
            EXPECT_EQ(list->item(row)->checkState(), row == 0 ? Qt::Unchecked : Qt::Checked);
        }
        EXPECT_EQ(control<QComboBox>(dialog, 104)->currentText(), QStringLiteral("Two"));
        QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    });
    EXPECT_EQ(DataFormDialog(*form, &main).run(), 1);
    // The temporary dialog is already destroyed here, so the answers must have been written to the
    // form itself.
    EXPECT_EQ(form->submitXml(), untouched);

    // Changed, OK gives the new values in option and line order.
    form = readForm(xform(fields));
    whenRunning([] {
        QWidget* dialog = shownWindow(QStringLiteral("dataForm"));
        ASSERT_NE(dialog, nullptr);
        auto* box = control<QCheckBox>(dialog, 100);
        // The click aims at the left end, over the check mark and its label. The middle of a check
        // box that is wider than its text can lie outside the part that reacts to the mouse.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        // The empty line in the middle has to survive: the three lines z, empty and y become three
        // values, the second of them empty.
        control<QPlainTextEdit>(dialog, 101)->setPlainText(QStringLiteral("z\n\ny"));
        // Addresses may be separated by commas, line breaks or both. Spaces around an address are
        // dropped, and the trailing comma adds no empty entry, so exactly two values result.
        control<QPlainTextEdit>(dialog, 102)
            ->setPlainText(QStringLiteral("y@example.test,\nz@example.test ,"));
        auto* list = control<QListWidget>(dialog, 103);
        // The list began with B and C checked. Checking A and unchecking B leaves A and C, which
        // are submitted as a, c.
        list->item(0)->setCheckState(Qt::Checked);
        list->item(1)->setCheckState(Qt::Unchecked);
        // Index 0 is the option labelled One. What is submitted is its value, 1, and not its
        // label.
        control<QComboBox>(dialog, 104)->setCurrentIndex(0);
        QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    });
    EXPECT_EQ(DataFormDialog(*form, &main).run(), 1);
    EXPECT_EQ(
        form->submitXml(),
        String(u"<x xmlns='jabber:x:data' type='submit'><field var='agree'><value>0</value></field>"
               u"<field var='about'><value>z</value><value></value><value>y</value></field>"
               u"<field var='friends'><value>y@example.test</value><value>z@example.test</value></field>"
               u"<field var='langs'><value>a</value><value>c</value></field>"
               u"<field var='country'><value>1</value></field></x>"));
}

TEST_F(DataFormDialogTest, OkWaitsForTheFormsChecksAndCancelEndsWithTwo) {
    const String fields =
        u"<field var='username' label='User name'><required/></field>"
        u"<field var='password' type='text-private' label='Password'><required/></field>";
    const auto form = std::make_unique<RegisterDataForm>(String(u"Register"), String(u"quorvalen.example"),
                                                         XmlDocument(xform(fields)), kEndpoints);
    // Both levels of callbacks below append to this list by reference. That works because they run
    // inside run(), while this scope is still alive.
    QStringList boxes;
    whenRunning([&] {
        QWidget* dialog = shownWindow(QStringLiteral("dataForm"));
        ASSERT_NE(dialog, nullptr);
        // The inner callback must be set up before the click. The click on OK opens a message box
        // and does not return until that box is closed, so only a callback already waiting can
        // read the text and dismiss it.
        const auto pressOk = [&] {
            whenRunning([&] {
                QWidget* box = shownWindow(QStringLiteral("messageBox"));
                ASSERT_NE(box, nullptr);
                // The box's label holds HTML, so the text is reduced to plain text before it is
                // compared.
                boxes << QTextDocumentFragment::fromHtml(control<QLabel>(box, 1007)->text()).toPlainText();
                QTest::mouseClick(control<QPushButton>(box, 1), Qt::LeftButton);
            });
            QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
        };
        pressOk();  // the own service's user-name rule comes first
        // This name satisfies the user-name rule, so the next OK gets as far as the password,
        // which is required and still empty.
        control<QLineEdit>(dialog, 100)->setText(QStringLiteral("Bobby.1"));
        pressOk();  // then every required field
        EXPECT_TRUE(dialog->isVisible());
        // The leading space is deliberate input: the password must reach the form exactly as
        // typed, as the check of fieldValue() below confirms.
        QTest::keyClicks(control<QLineEdit>(dialog, 101), QStringLiteral(" s3cret"));
        EXPECT_EQ(control<QLineEdit>(dialog, 101)->echoMode(), QLineEdit::Password);
        // A plain click instead of pressOk(), because no message box is expected now and a
        // callback waiting for one would find none.
        QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    });
    EXPECT_EQ(DataFormDialog(*form, &main).run(), 1);
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Please enter username"),
                                  QStringLiteral("Please enter values for all required fields.")}));
    EXPECT_EQ(form->fieldValue(u"password"), String(u" s3cret"));

    // The Cancel button, the Escape key and closing the window must be indistinguishable to the
    // caller: all three give 2. The cases are wrapped in std::function because each lambda has its
    // own type and the list needs a single one.
    for (const auto& end :
         {std::function<void(QWidget*)>(
              [](QWidget* dialog) { QTest::mouseClick(control<QPushButton>(dialog, 2), Qt::LeftButton); }),
          std::function<void(QWidget*)>([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }),
          std::function<void(QWidget*)>([](QWidget* dialog) { dialog->close(); })}) {
        whenRunning([&] { end(shownWindow(QStringLiteral("dataForm"))); });
        EXPECT_EQ(DataFormDialog(*form, &main).run(), 2);
    }

    const auto page =
        readForm(xform(u"<field var='p' auto='yes'><value>https://www.quorvalen.example/</value>"
                       u"</field>"),
                 u"quorvalen.example");
    // For this form no dialog is built: dialog() is null and run() returns -1 without waiting for
    // input, which is distinct from 1 for OK and 2 for Cancel. Code that uses dialog() has to
    // allow for the null.
    DataFormDialog none(*page, &main);
    EXPECT_EQ(none.dialog(), nullptr);
    EXPECT_EQ(none.run(), -1);
}

/// Shows the dialog, saves it and gives the picture.
QImage shoot(DataFormDialog& dialog, const QString& name) {
    dialog.dialog()->show();
    // This is EXPECT and not ASSERT because a failed ASSERT returns without a value, which a
    // function that gives back an image cannot do.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.dialog()));
    QCoreApplication::processEvents();
    return testsupport::saveScreenshot(dialog.dialog(), name);
}

TEST_F(DataFormDialogTest, PicturesOfEveryFieldTypeAndOfACaptcha) {
    // Multi-value fields get several values and one language option has no label, so that the
    // picture shows these variants along with the plain ones.
    const auto every = readForm(xform(
        u"<title>Every field type</title><instructions>Fill in the form; starred fields are "
        u"required.</instructions>"
        u"<field type='hidden' var='FORM_TYPE'><value>x</value></field>"
        u"<field type='text-single' var='nick' label='Nickname'><required/><value>bob</value></field>"
        u"<field type='text-private' var='pw' label='Password'><value>secret</value></field>"
        u"<field type='jid-single' var='jid' label='Address'><value>bob@example.test</value></field>"
        u"<field type='jid-multi' var='jids' label='Friends'><value>a@example.test</value>"
        u"<value>c@example.test</value></field>"
        u"<field type='text-multi' var='about' label='About you'><value>Line one</value><value>Line "
        u"two</value>"
        u"</field><field type='line'/>"
        u"<field type='list-single' var='country' label='Country'><option label='Norway'><value>no</value>"
        u"</option><option label='Chile'><value>cl</value></option><value>cl</value></field>"
        u"<field type='list-multi' var='langs' label='Languages'><required/><option label='English'><value>en"
        u"</value></option><option "
        u"label='Spanish'><value>es</value></option><option><value>fr</value></option>"
        u"<value>es</value></field>"
        u"<field type='boolean' var='news' label='Send me news'><value>1</value></field>"
        u"<field type='fixed'><value>A fixed text long enough to wrap onto a second line of the dialog's "
        u"width.</value></field>"));
    DataFormDialog everyDialog(*every, &main);
    const QImage everyPicture = shoot(everyDialog, QStringLiteral("dataform-every-field-type"));
    // The picture is not compared with a stored one. The test only requires that it could be
    // taken; its look is left to whoever opens the file.
    ASSERT_FALSE(everyPicture.isNull());

    // The uri in the media element and the cid attribute of the data element must name the same
    // content id, since that is how the picture's bytes are found. Change one and the other has to
    // follow.
    const auto captcha = readForm(
        "<message><captcha xmlns='urn:xmpp:captcha'><x xmlns='jabber:x:data' type='form'>"
        "<field type='hidden' var='FORM_TYPE'><value>urn:xmpp:captcha</value></field>"
        "<field label='Enter the text you see' var='ocr'><required/>"
        "<media xmlns='urn:xmpp:media-element' height='50' width='150'>"
        "<uri type='image/png'>cid:sha1+pic@bob.xmpp.org</uri></media></field></x></captcha>"
        "<data xmlns='urn:xmpp:bob' cid='sha1+pic@bob.xmpp.org' type='image/png'>" +
        captchaPicture() + "</data></message>");
    DataFormDialog captchaDialog(*captcha, &main);
    QWidget* placeholder = control(captchaDialog.dialog(), 101);
    ASSERT_NE(placeholder, nullptr);
    // The check uses isHidden() because the dialog has not been shown yet. At this point
    // isVisible() would be false for any of its controls, while isHidden() tells that this one was
    // hidden on purpose.
    EXPECT_TRUE(placeholder->isHidden());
    // Converting to RGB32 makes pixel() report an alpha of FF, which the comparison with the
    // background colour needs.
    const QImage picture =
        shoot(captchaDialog, QStringLiteral("dataform-captcha")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    EXPECT_NE(picture, everyPicture);
    // The picture is painted at x 190 beside the placeholder's top; a required star beside the answer.
    const QPoint at = placeholder->mapTo(captchaDialog.dialog(), QPoint(190 - placeholder->x(), 0));
    // mapTo() expects placeholder coordinates, hence the subtraction: for a placeholder at x 120
    // the offset would be 70, which lands on x 190 of the content. Two pixels further in, the
    // sample is inside the picture but clear of its letters and its line.
    EXPECT_EQ(picture.pixel(at + QPoint(2, 2)), kCaptchaBackground);
    // The hidden placeholder still takes the picture's height of 50 pixels, which keeps the room
    // for it in the layout.
    EXPECT_EQ(placeholder->height(), 50);
}

/// The texts of the content's labels, in creation order.
QStringList labelTexts(QWidget* dialog) {
    QStringList texts;
    // The cast is unchecked, so the widget passed in must really be a QDialog. Children are listed
    // in the order they were added, but raise() or lower() on a label would change that order and
    // with it the result.
    for (QLabel* label : CDialogTemplate::contentOf(static_cast<QDialog*>(dialog))->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

TEST_F(DataFormDialogTest, ALongFormShowsItsFirstFieldsUnderANoteOfWhatIsLeftOut) {
    const auto form = readForm(xform(textFields(1000)));
    DataFormDialog dialog(*form, &main);
    ASSERT_FALSE(shoot(dialog, QStringLiteral("dataform-long-form-cut")).isNull());
    EXPECT_TRUE(scrollBar(dialog.dialog())->isVisible());
    auto* note = control<QLabel>(dialog.dialog(), 100);
    ASSERT_NE(note, nullptr);
    // Of the 1000 fields 200 are kept, so the note must report 800. The note takes id 100 itself,
    // which moves the kept fields to 101 through 300.
    EXPECT_EQ(note->text(),
              QStringLiteral("This form is too long to show whole: after its first 200 fields, 800 "
                             "fields are left out and will not be sent."));
    EXPECT_TRUE(note->isVisible());
    EXPECT_GE(note->height(), 2 * note->fontMetrics().height()) << "the note wraps, whole";

    // Each control has a name of its own, and every one is laid out above the buttons.
    std::set<QString> names;
    int controls = 0;
    // children() gives only direct children and can include objects that are not widgets, which
    // the cast filters out. Duplicate names show up because insert() reports false in second.
    for (QObject* child : note->parentWidget()->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            EXPECT_TRUE(names.insert(widget->objectName()).second) << widget->objectName().toStdString();
            ++controls;
        }
    }
    // One note, 200 edits and three controls besides them. These fields have no labels; a label
    // would be a control of its own and raise the count.
    EXPECT_EQ(controls, 1 + 200 + 3);
    QWidget* last = control(dialog.dialog(), 300);
    ASSERT_NE(last, nullptr);
    // Id 301 would belong to the 201st field, the first one that is cut.
    EXPECT_EQ(control(dialog.dialog(), 301), nullptr);
    EXPECT_GT(control(dialog.dialog(), 1)->y(), last->geometry().bottom());
    EXPECT_GT(control(dialog.dialog(), 944)->y(), last->geometry().bottom());

    // Copies the controls into the form without running the dialog or pressing OK. It has to come
    // before submitXml() for the result to reflect the controls.
    dialog.readControls();
    const String sent = form->submitXml();
    // Field names count from 0, so f199 is the 200th and last field kept and f200 the first one
    // dropped. indexOf() gives a negative number when the text is absent.
    EXPECT_GT(sent.indexOf(u"<field var='f199'>"), 0);
    EXPECT_LT(sent.indexOf(u"<field var='f200'>"), 0) << "what is left out is not sent";
}

TEST_F(DataFormDialogTest, ARefusedCaptchaPictureSaysSoWhereThePictureWouldBe) {
    const auto form = readForm(
        "<message><captcha xmlns='urn:xmpp:captcha'><x xmlns='jabber:x:data' type='form'>"
        "<field type='hidden' var='FORM_TYPE'><value>urn:xmpp:captcha</value></field>"
        "<field label='Enter the text you see' var='ocr'><required/>"
        "<media xmlns='urn:xmpp:media-element' height='4000' width='1024'>"
        "<uri type='image/png'>cid:sha1+tall@bob.xmpp.org</uri></media></field></x></captcha>"
        "<data xmlns='urn:xmpp:bob' cid='sha1+tall@bob.xmpp.org' type='image/png'>" +
        captchaPicture(1024, 4000) + "</data></message>");
    // The width of 1024 is just within the limit for a side, but the height of 4000 is not. The
    // area, 4,096,000 pixels, is also far above the 262,144 that 512 × 512 allows.
    DataFormDialog dialog(*form, &main);
    auto* placeholder = control<QLabel>(dialog.dialog(), 101);
    ASSERT_NE(placeholder, nullptr);
    const QImage picture = shoot(dialog, QStringLiteral("dataform-captcha-refused"));
    ASSERT_FALSE(picture.isNull());
    // The reverse of the accepted CAPTCHA: there the placeholder stays hidden behind a painted
    // picture, here it is shown as a label that gives the reason.
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(
        placeholder->text(),
        QStringLiteral(
            "The picture this form asks about is not shown: at 1024 \u00d7 4000 pixels it is larger "
            "than this program shows (at most 1024 pixels on a side, and 512 \u00d7 512 pixels' worth in "
            "one form)."));
    // The whole reason is laid out above the answer it is about.
    EXPECT_GE(placeholder->height(), 2 * placeholder->fontMetrics().height());
    // QRect::bottom() is the last row inside the rectangle, so this allows the two to touch
    // closely but not to overlap by more than that row.
    EXPECT_LE(placeholder->geometry().bottom(), control(dialog.dialog(), 102)->y());
}

TEST_F(DataFormDialogTest, ThePasswordChangeAsksForTheNewPasswordTwiceAndRefusesAMismatch) {
    const auto form = std::make_unique<PasswordChangeForm>(
        String(u"Change password"), String(u"example.test"),
        XmlDocument(String(u"<query xmlns='jabber:iq:register'><registered/><username>alice</username>"
                           u"<password/><instructions>Choose a password</instructions></query>")),
        kEndpoints);
    QStringList boxes;
    whenRunning([&] {
        QWidget* dialog = shownWindow(QStringLiteral("dataForm"));
        ASSERT_NE(dialog, nullptr);
        // A failed check leaves the dialog closed rather than the test waiting for it.
        const auto closeOnFailure = qScopeGuard([dialog] {
            // The guard runs on every way out of the callback, including the early return of a
            // failed ASSERT, which would otherwise leave run() waiting forever. When nothing has
            // failed, the last click has already ended the dialog and the guard does not touch it.
            if (::testing::Test::HasFailure()) {
                dialog->close();
            }
        });
        EXPECT_EQ(labelTexts(dialog),
                  (QStringList{QStringLiteral("Choose a password"), QStringLiteral("User name"),
                               QStringLiteral("New password"), QStringLiteral("Repeat new password")}));
        auto* password = control<QLineEdit>(dialog, 102);
        auto* repeat = control<QLineEdit>(dialog, 103);
        ASSERT_TRUE(password != nullptr && repeat != nullptr);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(repeat->echoMode(), QLineEdit::Password);
        // Ids 100 to 103 go to the instructions, the user name and the two password edits, so a
        // control for the registered element would have had id 104.
        EXPECT_EQ(control(dialog, 104), nullptr) << "no field for the registered flag";
        const auto pressOk = [&] {
            whenRunning([&] {
                QWidget* box = shownWindow(QStringLiteral("messageBox"));
                ASSERT_NE(box, nullptr);
                boxes << QTextDocumentFragment::fromHtml(control<QLabel>(box, 1007)->text()).toPlainText();
                QTest::mouseClick(control<QPushButton>(box, 1), Qt::LeftButton);
            });
            QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
        };
        // Both edits are still empty, so this OK is refused with the request for a password,
        // before any comparison of the two.
        pressOk();
        QTest::keyClicks(password, QStringLiteral("n3w pass"));
        // The last letter is missing on purpose, which makes the next OK fail on the mismatch.
        QTest::keyClicks(repeat, QStringLiteral("n3w pas"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QCoreApplication::processEvents();
        ASSERT_FALSE(
            testsupport::saveScreenshot(dialog, QStringLiteral("dataform-password-change")).isNull());
        pressOk();
        EXPECT_TRUE(dialog->isVisible()) << "a mistyped password is not sent";
        // Without a modifier this types a lower-case s at the end of the repeated password, which
        // completes it to match the first.
        QTest::keyClick(repeat, Qt::Key_S);
        QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
    });
    EXPECT_EQ(DataFormDialog(*form, &main).run(), 1);
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Please enter password"),
                                  QStringLiteral("Passwords do not match")}));
    // This form submits bare elements instead of a data form. The password goes out once: the
    // repeated entry serves only the comparison.
    EXPECT_EQ(form->submitXml(), String(u"<username>alice</username><password>n3w pass</password>"));
}

}  // namespace
