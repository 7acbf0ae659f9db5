// The classic skin's fragments as the chat page's text browser reads them.

#include "support/TestSupport.h"

#include "data/HtmlTemplate.h"
#include "data/SkinTemplates.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>
#include <QVariant>

#include <string>

namespace quorvalen {
namespace {

String u16(const char16_t* text) {
    return String(text);
}

// A chat line filled from the classic skin shows the avatar file named by its URL, however odd the path.
TEST(ChatLineRendering, FilledLineShowsTheAvatarFile) {
    // QGuiApplication keeps references to argc and argv, so both must outlive app, and argv must
    // hold at least one string.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    // Qt picks its platform plugin while the application object is built, so this has to come
    // first; the offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    testsupport::TempDir dir;
    // The quotes, the ampersand, the angle brackets and the spaces would break an HTML attribute
    // or a URL if they reached the markup unescaped.
    const std::string path = dir.file("my 'pictures' & <more>.png");
    QImage avatar(40, 40, QImage::Format_ARGB32);
    avatar.fill(0xFF3366CC);
    ASSERT_TRUE(avatar.save(QString::fromStdString(path), "PNG"));

    SkinTemplates skins;
    skins.selectSkin(u16(u"classic"));
    const String url = htmlImageUrl(String::fromUtf8(path));
    const String html = skins.text(SkinSlot::Style) +
                        fillTemplate(skins.text(SkinSlot::IncomingFirst), {{u16(u"%sender%"), u16(u"Ann")},
                                                                           {u16(u"%message%"), u16(u"Hello")},
                                                                           {u16(u"%avatar%"), url}});
    QTextDocument document;
    document.setHtml(QString::fromStdString(html.toUtf8()));
    EXPECT_TRUE(document.toPlainText().contains("Ann: Hello"));

    QString source;
    // Pictures sit in the document as fragments inside text blocks, so both levels are walked.
    // With no picture source stays empty and the comparison below fails.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                source = it.fragment().charFormat().toImageFormat().name();
        }
    }
    // Equality shows that the HTML parser gave back the whole URL, neither cut at a quote nor
    // altered by entity decoding.
    ASSERT_EQ(source.toStdString(), url.toUtf8());
    const QVariant loaded = document.resource(QTextDocument::ImageResource, QUrl(source));
    EXPECT_TRUE(loaded.isValid()) << "the picture was not found at " << source.toStdString();
}

}  // namespace
}  // namespace quorvalen
