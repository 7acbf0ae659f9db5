/*
 * Converts link markup to Qt rich text in one left-to-right pass. At each "<" the scan tries to
 * read an opening tag. When that succeeds, the plain text gathered so far is flushed, the link is
 * rebuilt from its href and text alone, and the scan resumes behind the closing tag. Input text is
 * HTML-escaped on its way to the output, so only the tags written here act as markup.
 */
#include "ui/toolkit/LinkMarkup.h"

#include "platform/QtText.h"

#include <optional>

namespace quorvalen {

namespace {

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

struct OpeningTag {
    QString href;
    qsizetype end = 0;  ///< the index after the closing ">"
};

/// Reads an `<a ...>` tag that starts at index from; nullopt when the text there is not one.
std::optional<OpeningTag> readOpeningTag(const QString& text, qsizetype from) {
    const qsizetype length = text.size();
    // The length test comes first because it makes both index reads valid.
    if (from + 2 > length || text[from] != u'<' || text[from + 1].toLower() != u'a') {
        return std::nullopt;
    }
    qsizetype i = from + 2;
    if (i < length && !isSpace(text[i]) && text[i] != u'>') {
        return std::nullopt;  // another tag, such as <abbr>
    }
    OpeningTag tag;
    while (true) {
        while (i < length && isSpace(text[i])) {
            ++i;
        }
        if (i >= length) {
            return std::nullopt;
        }
        if (text[i] == u'>') {
            tag.end = i + 1;
            return tag;
        }
        const qsizetype nameStart = i;
        while (i < length && (text[i].isLetterOrNumber() || text[i] == u'-' || text[i] == u'_')) {
            ++i;
        }
        const QString name = text.mid(nameStart, i - nameStart).toLower();
        if (name.isEmpty() || i >= length || text[i] != u'=' || i + 1 >= length) {
            return std::nullopt;
        }
        const QChar quote = text[i + 1];
        if (quote != u'"' && quote != u'\'') {
            return std::nullopt;
        }
        // Only the same quote character ends the value, so it may hold ">" or the other kind of
        // quote.
        const qsizetype valueEnd = text.indexOf(quote, i + 2);
        if (valueEnd < 0) {
            return std::nullopt;
        }
        // Other attributes are parsed but dropped, and a repeated href replaces the earlier one.
        if (name == QLatin1String("href")) {
            tag.href = text.mid(i + 2, valueEnd - (i + 2));
        }
        i = valueEnd + 1;
    }
}

}  // namespace

QString linkMarkupToHtml(const String& markup) {
    const QString text = toQString(markup);
    const QString closing = QStringLiteral("</a>");
    QString html = QStringLiteral("<p style=\"white-space:pre-wrap; margin:0\">");
    qsizetype plainStart = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const std::optional<OpeningTag> tag = text[i] == u'<' ? readOpeningTag(text, i) : std::nullopt;
        if (!tag) {
            // plainStart stays put, so a "<" that opens no link is flushed later as visible text.
            ++i;
            continue;
        }
        html += text.mid(plainStart, i - plainStart).toHtmlEscaped();
        // For "a<a href='u'>b</a>c" the tag ends at 13, linkEnd is 14 and next is 18, which leaves
        // "c" as plain text. An opening tag inside the link is not looked for and shows as text.
        qsizetype linkEnd = text.indexOf(closing, tag->end, Qt::CaseInsensitive);
        const qsizetype next = linkEnd < 0 ? text.size() : linkEnd + closing.size();
        if (linkEnd < 0) {
            linkEnd = text.size();
        }
        // Escaping also covers double quotes, so an href taken from single quotes cannot end the
        // attribute early.
        html += QStringLiteral("<a href=\"") + tag->href.toHtmlEscaped() + QStringLiteral("\">") +
                text.mid(tag->end, linkEnd - tag->end).toHtmlEscaped() + QStringLiteral("</a>");
        i = next;
        plainStart = next;
    }
    html += text.mid(plainStart).toHtmlEscaped();
    html += QStringLiteral("</p>");
    return html;
}

}  // namespace quorvalen
