/*
 * Checks how DataForm reads a form from XMPP XML, what its controls start with and what it sends
 * back. A test builds a form with readForm and looks at its fields as read, or calls
 * attachAllControls, which gives the fields control states without opening a dialog. It then
 * changes those states and reads the result through currentValues, fieldValue, validationError or
 * submitXml. Most tests are tables of XML with the expected outcome, and SCOPED_TRACE names the
 * row that failed. Helpers build the longer XML, among them CAPTCHA pictures and forms with
 * thousands of fields.
 */
#include "support/StringPrinter.h"

#include "app/DataForm.h"
#include "base/XmlDocument.h"
#include "platform/Image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <functional>
#include <memory>
#include <vector>

using namespace quorvalen;

namespace {

const ServiceEndpoints kEndpoints;  // the own service is quorvalen.example

// 12 x 7 and 1500 x 2 pixel PNG pictures.
const char16_t* const kSmallPng =
    u"iVBORw0KGgoAAAANSUhEUgAAAAwAAAAHCAIAAACz0DtzAAAAEUlEQVR42mNoUFAgiBiGtSIAAOM/AQdnCQUAAAAASUVORK5CYII=";
const char16_t* const kWidePng =
    u"iVBORw0KGgoAAAANSUhEUgAABdwAAAACCAIAAADNW4nLAAAAJ0lEQVR42u3QMQ0AAAwDoEqp1Emfi14kKCDXAgAAADAWBQAAAAB7Dy"
    u"jlynlU6tfeAAAAAElFTkSuQmCC";

// The XML document is destroyed when this returns, so the tests see only what the form itself has
// kept. The caption "Form" is what remains when the XML brings no title, and the default address
// does not belong to the own service.
std::unique_ptr<DataForm> readForm(const String& xml, const String& jid = u"search.example.test") {
    const XmlDocument element(xml);
    return std::make_unique<DataForm>(String(u"Form"), jid, element, kEndpoints);
}

// The fields go in as raw XML, so a caller has to escape special characters itself.
String xform(const String& fields) {
    return "<query xmlns='jabber:iq:search'><x xmlns='jabber:x:data' type='form'>" + fields + "</x></query>";
}

/// "var:type" of every field, in order, with ":label" when it has one.
std::vector<String> outline(const DataForm& form) {
    // A fixed text without a var comes out as ":2", and a text field f labelled F as "f:10:F".
    std::vector<String> out;
    for (int i = 0; i < form.fieldCount(); ++i) {
        const DataFormField& field = form.field(i);
        String line = field.var + ":" + String::number(field.type);
        if (!field.label.isEmpty()) {
            line += ":" + field.label;
        }
        out.push_back(line);
    }
    return out;
}

TEST(DataFormTest, EachFieldTypeGetsItsControlAndInitialText) {
    struct Case {
        const char16_t* field;
        int type;
        const char16_t* className;
        uint32_t style;
        const char16_t* text;
        const char16_t* label;  ///< after the control took what it carries
    };
    // A boolean's label moves into the button's text, so the separate label ends up empty; hidden
    // and line fields lose theirs as well. A missing type gives 10, the plain text field, and so
    // does "Boolean", because type names must match in case. Where a control has room for one
    // value, the first is taken: "pw" and not "x". Several addresses are joined with a comma and a
    // space, several lines with a line break.
    const Case cases[] = {
        {u"<field type='boolean' var='b' label='Agree'><value>1</value></field>", 1, u"BUTTON", 0x50010003,
         u"Agree", u""},
        {u"<field type='fixed'><value>Read this</value><value>and this</value></field>", 2, u"STATIC",
         0x50000000, u"Read this", u""},
        {u"<field type='hidden' var='h' label='L'><value>secret</value></field>", 3, u"", 0, u"", u""},
        {u"<field type='jid-multi' var='j' label='Who'><value>a@x</value><value>b@y</value></field>", 4,
         u"EDIT", 0x50010044, u"a@x, b@y", u"Who"},
        {u"<field type='jid-single' var='j'><value>a@x</value></field>", 5, u"EDIT", 0x50010080, u"a@x", u""},
        {u"<field type='list-multi' var='l'><option><value>A</value></option></field>", 6, u"SysListView32",
         0x50014001, u"", u""},
        {u"<field type='list-single' var='l' label='Pick'/>", 7, u"COMBOBOX", 0x50210003, u"", u"Pick"},
        {u"<field type='text-multi' var='t'><value>a</value><value>b</value></field>", 8, u"EDIT", 0x50010044,
         u"a\nb", u""},
        {u"<field type='text-private' var='p'><value>pw</value><value>x</value></field>", 9, u"EDIT",
         0x500100a0, u"pw", u""},
        {u"<field type='text-single' var='s' label='Name'><value>Bob</value></field>", 10, u"EDIT",
         0x50010080, u"Bob", u"Name"},
        {u"<field var='s'><value>no type</value></field>", 10, u"EDIT", 0x50010080, u"no type", u""},
        {u"<field type='Boolean' var='s'><value>1</value></field>", 10, u"EDIT", 0x50010080, u"1", u""},
        {u"<field type='line' label='gone'/>", 11, u"", 0, u"", u""},
    };
    for (const Case& c : cases) {
        const auto form = readForm(xform(c.field));
        SCOPED_TRACE(String(c.field).toUtf8());
        // Fatal on a mismatch, since the lines below read field 0.
        ASSERT_EQ(form->fieldCount(), 1);
        const DataFormField& field = form->field(0);
        EXPECT_EQ(field.type, c.type);
        EXPECT_EQ(field.className, String(c.className));
        EXPECT_EQ(field.style, c.style);
        // Among these classes only EDIT gets an extended style.
        EXPECT_EQ(field.exStyle, String(c.className) == String(u"EDIT") ? 0x200u : 0u);
        EXPECT_EQ(field.text, String(c.text));
        EXPECT_EQ(field.label, String(c.label));
    }
    const auto hidden = readForm(xform(u"<field type='hidden' var='h'><value>secret</value></field>"));
    // A hidden field keeps its value here and not in text, which the table above expects to be
    // empty, and it takes no room in the dialog.
    EXPECT_EQ(hidden->field(0).hiddenValue, String(u"secret"));
    EXPECT_EQ(hidden->field(0).controlHeight(), 0);
}

// A form sent back without a change must return what the server proposed, as far as the field's
// type can express it.
TEST(DataFormTest, UntouchedControlsSubmitTheirInitialValues) {
    struct Case {
        const char16_t* field;
        std::vector<String> values;
    };
    // Only "1" and "true" tick a boolean; "yes" or no value at all is sent as "0". A list-single
    // whose value is not among its options has no selected row and sends nothing. A hidden field
    // sends only its first value. A fixed text is sent when it has a var and left out when it has
    // none.
    const Case cases[] = {
        {u"<field type='boolean' var='v'><value>true</value></field>", {u"1"}},
        {u"<field type='boolean' var='v'><value>1</value></field>", {u"1"}},
        {u"<field type='boolean' var='v'><value>yes</value></field>", {u"0"}},
        {u"<field type='boolean' var='v'/>", {u"0"}},
        {u"<field type='text-multi' var='v'><value>a</value><value>b</value></field>", {u"a", u"b"}},
        {u"<field type='jid-multi' var='v'><value>a@x</value><value>b@y</value></field>", {u"a@x", u"b@y"}},
        {u"<field type='list-multi' var='v'><option label='A'><value>a</value></option>"
         u"<option label='B'><value>b</value></option><option label='C'><value>c</value></option>"
         u"<value>c</value><value>b</value></field>",
         {u"b", u"c"}},  // option order, not the order of the values
        {u"<field type='list-single' var='v'><option><value>x</value></option><option "
         u"label='X2'><value>x</value>"
         u"</option><option><value>y</value></option><value>x</value></field>",
         {u"x"}},
        {u"<field type='list-single' var='v'><option><value>x</value></option><value>z</value></field>", {}},
        {u"<field type='hidden' var='v'><value>h1</value><value>h2</value></field>", {u"h1"}},
        {u"<field type='fixed' var='v'><value>shown</value></field>", {u"shown"}},
        {u"<field type='fixed'><value>Instructions</value></field>", {}},  // no var: never submitted
    };
    for (const Case& c : cases) {
        const auto form = readForm(xform(c.field));
        SCOPED_TRACE(String(c.field).toUtf8());
        // Without a dialog no control exists: only a hidden field has a value.
        EXPECT_EQ(form->field(0).currentValues().size(),
                  form->field(0).type == DataFormField::kHidden ? 1u : 0u);
        // Fills each control with its initial state. From here on currentValues answers from the
        // control and no longer comes back empty.
        form->attachAllControls();
        EXPECT_EQ(std::vector<String>(form->field(0).currentValues()), c.values);
    }
    // The last option whose value matches is the selected row; a label-less option is listed by its value.
    const auto list =
        readForm(xform(u"<field type='list-single' var='v'><option><value>x</value></option>"
                       u"<option label='X2'><value>x</value></option><value>x</value></field>"));
    list->attachAllControls();
    // Rows count from zero. Both options have the value x, so the later one, row 1, is selected.
    EXPECT_EQ(list->field(0).control.selected, 1);
    EXPECT_EQ(list->field(0).options[0].label, String(u"x"));
    EXPECT_EQ(list->field(0).options[1].label, String(u"X2"));
}

TEST(DataFormTest, EditedControlsGiveTheirValues) {
    const auto form =
        readForm(xform(u"<field type='jid-multi' var='j'/><field type='text-multi' var='t'/>"
                       u"<field type='list-multi' var='l'><option><value>A</value></option>"
                       u"<option><value>B</value></option></field>"));
    form->attachAllControls();
    // Addresses are trimmed, line breaks separate them too, and empty pieces are no addresses.
    form->field(0).control.text = u" a@x ,b@y,\r\nc@z\n, ,";
    // Cut at commas and line breaks, the text gives " a@x ", "b@y", "c@z" and some blank pieces.
    // Trimming cleans the first one and the blank pieces are dropped, which leaves three
    // addresses.
    EXPECT_EQ(std::vector<String>(form->field(0).currentValues()),
              (std::vector<String>{u"a@x", u"b@y", u"c@z"}));
    // Unlike addresses, empty lines count here: the one in the middle is sent as an empty value.
    // The line break at the end only closes "three" and adds no fourth value.
    form->field(1).control.text = u"one\n\nthree\n";
    EXPECT_EQ(std::vector<String>(form->field(1).currentValues()),
              (std::vector<String>{u"one", u"", u"three"}));
    // One flag for each option, in the order of the options.
    form->field(2).control.ticked = {true, false};
    EXPECT_EQ(std::vector<String>(form->field(2).currentValues()), (std::vector<String>{u"A"}));
}

// One element can hold several candidates for the form. A captcha's x:data form wins over one
// directly in the element, and that one wins over the old style, in which each child element is
// itself a field.
TEST(DataFormTest, ChoosesTheFormAndReadsItsParts) {
    struct Case {
        const char16_t* name;
        const char16_t* xml;
        // Whether the children were read as fields because no x:data form was found.
        bool legacy;
        const char16_t* caption;
        std::vector<String> outline;
    };
    // In the old style a child's name serves as both var and label, so an x of another namespace
    // becomes "x:10:x", and a password element gets the private type 9. In the row with a title,
    // the fields under reported are skipped, and of the item's two fields only i1 is read.
    // Instructions become a fixed text without a var at the front.
    const Case cases[] = {
        {u"x:data over legacy children",
         u"<query xmlns='jabber:iq:register'><username/><x xmlns='jabber:x:data'><field var='nick'/></x>"
         u"<password/></query>",
         false,
         u"Form",
         {u"nick:10"}},
        {u"a captcha's x over the element's own",
         u"<iq><x xmlns='jabber:x:data'><field var='outer'/></x><captcha xmlns='urn:xmpp:captcha'>"
         u"<x xmlns='jabber:x:data'><field var='inner'/></x></captcha></iq>",
         false,
         u"Form",
         {u"inner:10"}},
        {u"an x of another namespace is no form",
         u"<query xmlns='jabber:iq:register'><x xmlns='jabber:x:oob'/><email>a@b</email></query>",
         true,
         u"Form",
         {u"x:10:x", u"email:10:email"}},
        {u"title, instructions, items, reported",
         u"<command><x xmlns='jabber:x:data'><title>Add user</title><reported><field var='r'/></reported>"
         u"<instructions>Fill &lt;in&gt;</instructions><item><field var='i1'/><field var='i2'/></item>"
         u"<field var='f' label='F'/></x></command>",
         false,
         u"Add user",
         {u":2", u"i1:10", u"f:10:F"}},
        {u"an empty title keeps the caption",
         u"<query><x xmlns='jabber:x:data'><title></title><field var='a'/></x></query>",
         false,
         u"Form",
         {u"a:10"}},
        {u"legacy: instructions first, the last of several before the others",
         u"<query xmlns='jabber:iq:register'><username>bob</username><instructions>One</instructions>"
         u"<password/><instructions>Two</instructions></query>",
         true,
         u"Form",
         {u":2", u":2", u"username:10:username", u"password:9:password"}},
        {u"an empty query", u"<query xmlns='jabber:iq:register'/>", true, u"Form", {}},
        {u"an empty x:data form", u"<query><x xmlns='jabber:x:data'/></query>", false, u"Form", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.name).toUtf8());
        const auto form = readForm(c.xml);
        EXPECT_EQ(form->legacy(), c.legacy);
        EXPECT_EQ(form->caption(), String(c.caption));
        EXPECT_EQ(outline(*form), c.outline);
    }
    // This index and the one below refer to rows of the table, so a row inserted above them shifts
    // both.
    const auto instructions = readForm(cases[3].xml);
    EXPECT_EQ(instructions->field(0).text, String(u"Fill <in>"));
    const auto legacy = readForm(cases[5].xml);
    // Each instructions element is put at the very front, so the one read last stands first:
    // "Two", then "One", then the fields.
    EXPECT_EQ(legacy->field(0).text, String(u"Two"));
    EXPECT_EQ(legacy->field(1).text, String(u"One"));
    EXPECT_EQ(legacy->field(2).text, String(u"bob"));
}

/// A PNG of one colour, as base64.
String pngOfSize(int width, int height) {
    // A single colour compresses so well that even 1024 × 4000 pixels stay small in bytes. That
    // way it is the limit on pixels, and not the one on bytes, that refuses the picture.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(0xFFE8D8A0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open for writing before the picture is saved into it.
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return String::fromUtf8(bytes.toBase64().toStdString());
}

/// A CAPTCHA field referring to the picture cid, in a form of the given fields and data.
String captchaField(const String& var, const String& uriType, const String& cid) {
    // The uri carries the prefix "cid:" while the data element holds the bare id, so the two are
    // matched by what follows the prefix. Height and width always say 7 and 12, whatever the
    // picture's real size, which lets the tests show that the decoded picture decides.
    return "<field label='Enter the text' var='" + var + "'><required/>" +
           "<media xmlns='urn:xmpp:media-element' height='7' width='12'><uri type='" + uriType +
           "'>cid:" + cid + "</uri></media></field>";
}

// Always declares image/png, so in these tests only the uri's type varies.
String captchaData(const String& cid, const String& base64) {
    return "<data xmlns='urn:xmpp:bob' cid='" + cid + "' type='image/png'>" + base64 + "</data>";
}

// A picture gets a field of its own, without a var, directly before the field for the answer. When
// the picture cannot be shown that field stays and gives the reason, so the user knows why there
// is nothing to read.
TEST(DataFormTest, CaptchaPicturesShowInAPlaceholderBeforeTheAnswerWhichSaysWhyItHasNone) {
    // The hidden FORM_TYPE comes first, so the placeholder is field 1 and the answer field 2. The
    // data element stands beside the captcha, not inside it.
    const auto captchaForm = [](const String& uriType, const String& data) {
        return "<iq><captcha xmlns='urn:xmpp:captcha'><x xmlns='jabber:x:data' type='form'>"
               "<field type='hidden' var='FORM_TYPE'><value>urn:xmpp:captcha</value></field>" +
               captchaField(u"ocr", uriType, u"pic@bob.xmpp.org") + "</x></captcha>" + data + "</iq>";
    };
    const String notShown = u"The picture this form asks about is not shown: ";
    // Both limits apply. A picture of 600 × 600 keeps within 1024 on each side, but its 360,000
    // pixels exceed 512 × 512 = 262,144. One of 1500 × 2 has few pixels and fails on its width.
    const String limits =
        u" than this program shows (at most 1024 pixels on a side, and 512 \u00d7 512 pixels' worth in one "
        u"form).";
    // An imageHeight of 7 means a picture is shown, and -1 is the field's real value when there is
    // only text. The -2 is this table's own mark for a form that gets no placeholder at all, and
    // the loop stops early on it.
    struct Case {
        const char16_t* name;
        String xml;
        std::vector<String> outline;
        int imageHeight;  ///< of the placeholder
        String says;      ///< the placeholder's text
    };
    // The row past the byte limit has 400 × 1024 = 409,600 base64 characters. Four characters make
    // three bytes, so that is 307,200 bytes or 300 KB, more than 256 KB. The data is no picture
    // either, yet the message is about its size, so the size is checked before decoding.
    const Case cases[] = {
        {u"a PNG",
         captchaForm(u"image/png", captchaData(u"pic@bob.xmpp.org", kSmallPng)),
         {u"FORM_TYPE:3", u":2", u"ocr:10:Enter the text"},
         7,
         u""},
        {u"a JPEG reference with other data",
         captchaForm(u"image/jpeg", captchaData(u"other@bob.xmpp.org", kSmallPng)),
         {u"FORM_TYPE:3", u":2", u"ocr:10:Enter the text"},
         -1,
         notShown + u"the server did not send it."},
        {u"no data at all",
         captchaForm(u"image/png", String()),
         {u"FORM_TYPE:3", u":2", u"ocr:10:Enter the text"},
         -1,
         notShown + u"the server did not send it."},
        {u"no picture in the data",
         captchaForm(u"image/png", captchaData(u"pic@bob.xmpp.org", u"bm90IGEgcGljdHVyZQ==")),
         {u"FORM_TYPE:3", u":2", u"ocr:10:Enter the text"},
         -1,
         notShown + u"it is not a picture this program can read."},
        {u"a picture wider than the cap",
         captchaForm(u"image/png", captchaData(u"pic@bob.xmpp.org", kWidePng)),
         {u"FORM_TYPE:3", u":2", u"ocr:10:Enter the text"},
         -1,
         notShown + u"at 1500 \u00d7 2 pixels it is larger" + limits},
        {u"a valid picture taller than the cap",
         captchaForm(u"image/png", captchaData(u"pic@bob.xmpp.org", pngOfSize(1024, 4000))),
         {u"FORM_TYPE:3", u":2", u"ocr:10:Enter the text"},
         -1,
         notShown + u"at 1024 \u00d7 4000 pixels it is larger" + limits},
        {u"a square of more pixels than a form shows",
         captchaForm(u"image/png", captchaData(u"pic@bob.xmpp.org", pngOfSize(600, 600))),
         {u"FORM_TYPE:3", u":2", u"ocr:10:Enter the text"},
         -1,
         notShown + u"at 600 \u00d7 600 pixels it is larger" + limits},
        {u"more bytes than the cap",
         captchaForm(u"image/png",
                     captchaData(u"pic@bob.xmpp.org", String(std::u16string(400 * 1024, u'A')))),
         {u"FORM_TYPE:3", u":2", u"ocr:10:Enter the text"},
         -1,
         notShown + u"at 300 KB it is larger than the 256 KB this program takes."},
        {u"a reference to a GIF is no CAPTCHA",
         captchaForm(u"image/gif", captchaData(u"pic@bob.xmpp.org", kSmallPng)),
         {u"FORM_TYPE:3", u"ocr:10:Enter the text"},
         -2,
         u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.name).toUtf8());
        const auto form = readForm(c.xml, u"captcha.quorvalen.example");
        EXPECT_EQ(outline(*form), c.outline);
        // Without a placeholder, field 1 would be the answer field, and the checks below would
        // look at the wrong one.
        if (c.imageHeight == -2) {
            continue;
        }
        const DataFormField& placeholder = form->field(1);
        EXPECT_EQ(placeholder.text, c.says);
        EXPECT_EQ(placeholder.imageHeight, c.imageHeight);
        EXPECT_EQ(placeholder.image() != nullptr, c.imageHeight > 0);
        // A placeholder with a picture is as high as the picture; one with only text has a fixed
        // height of 24.
        EXPECT_EQ(placeholder.controlHeight(), c.imageHeight > 0 ? c.imageHeight : 24);
        if (placeholder.image() != nullptr) {
            EXPECT_EQ(placeholder.image()->width(), 12);
        }
    }

    // The pictures of one form take at most a 512-pixel square's worth together; a picture past them is
    // refused with its reason, and one within what is left still shows.
    const auto three =
        readForm("<iq><x xmlns='jabber:x:data'>" + captchaField(u"a", u"image/png", u"a@bob") +
                     captchaField(u"b", u"image/png", u"b@bob") + captchaField(u"c", u"image/png", u"c@bob") +
                     "</x>" + captchaData(u"a@bob", pngOfSize(1000, 250)) +
                     captchaData(u"b@bob", pngOfSize(200, 100)) + captchaData(u"c@bob", kSmallPng) + "</iq>",
                 u"captcha.quorvalen.example");
    // Three placeholders, each followed by its answer field, so the pictures belong to fields 0, 2
    // and 4. The first takes 1000 × 250 = 250,000 of the 262,144 pixels and leaves 12,144. The
    // second needs 20,000 and is refused, which uses up nothing, so the third with 12 × 7 = 84
    // still fits.
    ASSERT_EQ(three->fieldCount(), 6);
    // The real height of the picture, although the media element announced 7.
    EXPECT_EQ(three->field(0).imageHeight, 250);
    EXPECT_EQ(three->field(2).image(), nullptr);
    EXPECT_EQ(three->field(2).text,
              notShown + u"together with the form's other pictures it is larger" + limits);
    EXPECT_EQ(three->field(4).imageHeight, 7);
}

TEST(DataFormTest, OnlyTheOwnServiceOpensAPersonalPageFromAnAutoField) {
    // The marked field stands between two others, so the outline shows whether reading stopped at
    // it or went on to "after". The value goes in as raw XML, which is why an ampersand is written
    // as an entity in the table.
    const auto autoForm = [](const String& value) {
        return xform(
            "<field type='fixed'><value>Welcome</value></field><field var='page' auto='yes'><value>" + value +
            "</value></field><field var='after'/>");
    };
    struct Case {
        const char16_t* jid;
        String value;
        bool opens;
    };
    // The sender's domain must be the service's own or lie below it, in upper or lower case, and a
    // resource after the slash does no harm. Ending in the same letters is not enough without a
    // dot before them, and an address with a user part does not count. The page itself must be an
    // https address with something after the scheme.
    const Case cases[] = {
        {u"quorvalen.example", u"https://www.quorvalen.example/me?id=1&amp;k=2", true},
        {u"bot.quorvalen.example/web", u"https://www.quorvalen.example/me", true},
        {u"QUORVALEN.example", u"https://www.quorvalen.example/me", true},
        {u"quorvalen.example", u"", false},
        {u"quorvalen.example", u"http://www.quorvalen.example/me", false},
        {u"quorvalen.example", u"file:///etc/passwd", false},
        {u"quorvalen.example", u"https://", false},
        {u"example.test", u"https://www.quorvalen.example/me", false},
        {u"evilquorvalen.example", u"https://www.quorvalen.example/me", false},
        {u"mallory@quorvalen.example", u"https://www.quorvalen.example/me", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.jid).toUtf8() + " " + c.value.toUtf8());
        const auto form = readForm(autoForm(c.value), c.jid);
        if (c.opens) {
            // The form ends at the field: nothing after it is read.
            EXPECT_NE(form->personalPage(), String());
            // The page's own field is still kept as an ordinary text field; only what comes after
            // it is missing.
            EXPECT_EQ(outline(*form), (std::vector<String>{u":2", u"page:10"}));
        } else {
            // Without a page to open, the mark on the field has no effect and the whole form is
            // read.
            EXPECT_EQ(form->personalPage(), String());
            EXPECT_EQ(outline(*form), (std::vector<String>{u":2", u"page:10", u"after:10"}));
        }
    }
    // The address is returned decoded, with a plain ampersand, as it is needed for opening.
    EXPECT_EQ(readForm(autoForm(u"https://www.quorvalen.example/me?id=1&amp;k=2"), u"quorvalen.example")
                  ->personalPage(),
              String(u"https://www.quorvalen.example/me?id=1&k=2"));
}

// An old-style form is answered with one element for each field, an x:data form with a single x
// element of type submit. Both escape the values, and both leave out fields that have no var.
TEST(DataFormTest, SubmitXmlIsEscapedAndComplete) {
    const auto legacy = readForm(
        u"<query xmlns='jabber:iq:register'><instructions>Hi</instructions><username>bob</username>"
        u"<name>x</name></query>");
    legacy->attachAllControls();
    // findField returns null for an unknown var, so this works only because the form has a field
    // called name.
    legacy->findField(u"name")->control.text = u"a<b";
    EXPECT_EQ(legacy->submitXml(), String(u"<username>bob</username><name>a&lt;b</name>"));
    // Escaping belongs to the XML alone: the value itself is returned as it was typed.
    EXPECT_EQ(legacy->fieldValue(u"name"), String(u"a<b"));
    EXPECT_EQ(legacy->fieldValue(u"missing"), String());

    const auto form =
        readForm(xform(u"<field type='hidden' var='FORM_TYPE'><value>jabber:iq:search</value></field>"
                       u"<field type='fixed'><value>Search</value></field>"
                       u"<field type='text-single' var='first'><value>O'Hara &amp; Sons</value></field>"
                       u"<field type='boolean' var='exact'/>"
                       u"<field type='list-multi' "
                       u"var='in'><option><value>a</value></option><option><value>b</value></option>"
                       u"</field><field type='line'/>"));
    form->attachAllControls();
    // Field 4 is the list "in"; the fixed text at index 1 counts too, although it is never sent.
    form->field(4).control.ticked = {true, true};
    // The fixed text and the line have no var and disappear. The untouched boolean is still sent,
    // as "0", and a list with two ticks gives two value elements in one field.
    EXPECT_EQ(form->submitXml(), String(u"<x xmlns='jabber:x:data' type='submit'>"
                                        u"<field var='FORM_TYPE'><value>jabber:iq:search</value></field>"
                                        u"<field var='first'><value>O&apos;Hara &amp; Sons</value></field>"
                                        u"<field var='exact'><value>0</value></field>"
                                        u"<field var='in'><value>a</value><value>b</value></field></x>"));
    // A field whose control was never made submits no value.
    const auto unattached = readForm(xform(u"<field var='nick'><value>bob</value></field>"));
    EXPECT_EQ(unattached->submitXml(),
              String(u"<x xmlns='jabber:x:data' type='submit'><field var='nick'></field></x>"));
}

/// count pieces made by piece(i), joined.
String repeatedPieces(int count, const std::function<String(int)>& piece) {
    // Pieces are numbered from zero, so the last one is count - 1.
    String out;
    for (int i = 0; i < count; ++i) {
        out += piece(i);
    }
    return out;
}

// A field without a type is read as a plain text field. Its number serves as its var, so a test
// can tell which fields were kept.
String compactField(int i) {
    return "<field var='" + String::number(i) + "'/>";
}

String options(int count) {
    return repeatedPieces(count,
                          [](int i) { return "<option><value>" + String::number(i) + "</value></option>"; });
}

// Four limits apply to one form: 200 fields, 1000 list choices over all lists, 4000 characters in
// one text and 8000 in all texts together. Past any of them the form is cut, and a fixed text
// placed at the front says what is missing.
TEST(DataFormTest, AFormPastItsLimitsIsCutAndSaysWhatIsLeftOut) {
    // At 5000 characters this is past the limit for one text. The value below it, with 4000, just
    // fits, so only several of those together can go past the form's total.
    const String longValue(std::u16string(5000, u'v'));
    const String fullValue(std::u16string(4000, u'w'));
    struct Case {
        const char16_t* name;
        String xml;
        int fields;   ///< kept, with the note
        String note;  ///< the first field's text when there is a note
    };
    // The expected count includes the note, so 200 kept fields give 201 when something was cut and
    // 200 when nothing was. The numbers in the notes are what is left over: 10,000 - 200 = 9800
    // fields, 300 instructions and one username minus 200 = 101 fields, and 600 + 900 - 1000 = 500
    // choices. With exactly one field the sentence changes to the singular.
    const Case cases[] = {
        {u"as many fields as a form keeps", xform(repeatedPieces(200, compactField)), 200, String()},
        {u"one field more", xform(repeatedPieces(201, compactField)), 201,
         u"This form is too long to show whole: after its first 200 fields, "
         u"1 field is left out and will not be sent."},
        {u"10,000 compact fields", xform(repeatedPieces(10000, compactField)), 201,
         u"This form is too long to show whole: after its first 200 fields, "
         u"9800 fields are left out and will not be sent."},
        {u"a legacy form of instructions",
         u"<query xmlns='jabber:iq:register'>" +
             repeatedPieces(300, [](int) { return String(u"<instructions>Read me</instructions>"); }) +
             u"<username/></query>",
         201,
         u"This form is too long to show whole: after its first 200 fields, "
         u"101 fields are left out and will not be sent."},
        {u"lists with more options than a form keeps",
         xform(u"<field type='list-single' var='a'>" + options(600) +
               u"</field><field type='list-multi' var='b'>" + options(900) + u"</field>"),
         3,
         u"This form's lists are too long to show whole: after the first 1000 choices, "
         u"500 choices are left out and cannot be chosen."},
        {u"a value longer than a text shown",
         xform(u"<field var='long'><value>" + longValue + u"</value></field>"), 2,
         u"1 text is too long to show whole and cut short; a value is sent as it is shown."},
        {u"values longer than the form's texts together",
         xform(repeatedPieces(3,
                              [&](int i) {
                                  return "<field var='v" + String::number(i) + "'><value>" + fullValue +
                                         "</value></field>";
                              })),
         4, u"1 text is too long to show whole and cut short; a value is sent as it is shown."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.name).toUtf8());
        const auto form = readForm(c.xml);
        EXPECT_EQ(form->fieldCount(), c.fields);
        if (c.note.isEmpty()) {
            // Nothing was cut, so the form's own first field, a text field, is still at the front.
            EXPECT_NE(form->field(0).type, DataFormField::kFixed);
            continue;
        }
        EXPECT_EQ(form->field(0).type, DataFormField::kFixed);
        EXPECT_EQ(form->field(0).text, c.note);
        EXPECT_EQ(form->field(0).var, String()) << "the note is never sent";
    }

    // What is left out is neither sent nor checked; what is kept goes as before.
    const auto cut =
        readForm(xform(repeatedPieces(200, compactField) + u"<field var='late'><required/></field>"));
    cut->attachAllControls();
    // The note at index 0 shifts the rest by one, so index 200 is the last field kept and carries
    // the var "199".
    EXPECT_EQ(cut->field(200).var, String(u"199"));
    EXPECT_EQ(cut->findField(u"late"), nullptr);
    // The field "late" is required and empty, yet it does not block the form, because the user has
    // no way to fill it in.
    EXPECT_EQ(cut->validationError(), String());
    EXPECT_GT(cut->submitXml().indexOf(u"var='199'"), 0);

    const auto lists = readForm(cases[4].xml);
    // The lists share the 1000 choices in the order of reading: the first keeps all its 600, and
    // 400 remain for the second, whose values then end at "399".
    EXPECT_EQ(lists->field(1).options.count(), 600);
    EXPECT_EQ(lists->field(2).options.count(), 400);
    EXPECT_EQ(lists->field(2).options.back().value, String(u"399"));

    // Two whole values take what the form shows of texts: a third is cut to nothing.
    const auto texts = readForm(cases[6].xml);
    texts->attachAllControls();
    // The values v0 and v1 use up the 8000 characters. The field v2 is still in the form, but its
    // text is empty.
    EXPECT_EQ(texts->fieldValue(u"v1").length(), 4000);
    EXPECT_EQ(texts->fieldValue(u"v2").length(), 0);
    const auto single = readForm(cases[5].xml);
    single->attachAllControls();
    // The 5000 characters were cut to 4000, and the shortened text is what would be sent, as the
    // note tells the user.
    EXPECT_EQ(single->fieldValue(u"long").length(), 4000);
}

// The fields cover a required one that is hidden and has its value, an empty one that is not
// required, and an empty one that is. Only the last can cause the message.
TEST(DataFormTest, RequiredFieldsNeedMoreThanSpaces) {
    const auto form =
        readForm(xform(u"<field type='hidden' var='h'><required/><value>v</value></field>"
                       u"<field var='opt'/><field var='nick'><required/></field>"));
    form->attachAllControls();
    const String message = u"Please enter values for all required fields.";
    EXPECT_EQ(form->validationError(), message);
    form->findField(u"nick")->control.text = u"   ";
    // Spaces alone count as empty, while the next value passes with spaces around it.
    EXPECT_EQ(form->validationError(), message);
    form->findField(u"nick")->control.text = u" bob ";
    EXPECT_EQ(form->validationError(), String());
}

}  // namespace
