/*
 * Turns what a server answered into the rows the discovery browser shows. A page's features and
 * identities decide which action rows come first, and its own items follow. A search answer is
 * read either as a data form or as legacy items; both readers pass a JID and the remaining values
 * to one helper that composes the row text. No state is kept: each result depends only on the
 * arguments.
 */
#include "app/DiscoPage.h"

#include <algorithm>

namespace quorvalen {

namespace {

constexpr int kResultFieldsShown = 3;

bool hasFeature(const Vector<String>& features, const char* feature) {
    return std::find(features.begin(), features.end(), String(feature)) != features.end();
}

bool hasIdentity(const Vector<DiscoIdentity>& identities, const char* category, const char* type) {
    return std::any_of(identities.begin(), identities.end(), [&](const DiscoIdentity& identity) {
        return identity.category == String(category) && identity.type == String(type);
    });
}

/// The JID and the row text of one result, given its values in order (JID first where named so).
DiscoItem resultRow(const String& jid, const Vector<String>& others) {
    String details;
    int shown = 0;
    // Blank values are passed over without using up the limit, and values past the limit are
    // ignored. With JID a@b and the values "", "Ann", " ", "Lee", "Oslo", "x" the text becomes
    // "a@b (Ann, Lee, Oslo)".
    for (const String& value : others) {
        if (value.trim().isEmpty() || shown == kResultFieldsShown) {
            continue;
        }
        details += (shown == 0 ? String() : String(u", ")) + value.trim();
        ++shown;
    }
    // Without details the bare JID is shown, which avoids an empty pair of brackets.
    return DiscoItem(jid, details.isEmpty() ? jid : jid + u" (" + details + u")", String());
}

/// A data form's result item: its "jid" field, and the other fields' first values.
void readFormResults(XmlElement x, Vector<DiscoItem>& rows) {
    XmlElement item;
    while (x.nextChild(item)) {
        // A result form may also hold children such as "title" and "reported", which are not
        // results.
        if (item.name() != String("item")) {
            continue;
        }
        String jid;
        Vector<String> others;
        XmlElement field;
        while (item.nextChild(field)) {
            if (field.name() != String("field")) {
                continue;
            }
            const String value = field.child("value").text();
            // The JID field may stand anywhere among the fields, so the row is made only after the
            // loop; if it is repeated, the last one wins.
            if (field.attribute("var") == String("jid")) {
                jid = value.trim();
            } else {
                others.push_back(value);
            }
        }
        if (!jid.isEmpty()) {
            rows.push_back(resultRow(jid, others));
        }
    }
}

/// Legacy result items: the jid attribute, and the children's texts.
void readLegacyResults(XmlElement query, Vector<DiscoItem>& rows) {
    XmlElement item;
    while (query.nextChild(item)) {
        if (item.name() != String("item")) {
            continue;
        }
        const String jid = item.attribute("jid").trim();
        Vector<String> others;
        XmlElement child;
        while (item.nextChild(child)) {
            others.push_back(child.text());
        }
        if (!jid.isEmpty()) {
            rows.push_back(resultRow(jid, others));
        }
    }
}

}  // namespace

String discoDisplayText(const DiscoItem& item) { return item.name.isEmpty() ? item.jid : item.name; }

// Both are required because an entity that merely supports commands also announces the feature;
// only the identity marks the node itself as runnable.
bool isCommandNode(const Vector<String>& features, const Vector<DiscoIdentity>& identities) {
    return hasFeature(features, "http://jabber.org/protocol/commands") &&
           hasIdentity(identities, "automation", "command-node");
}

// An index into the returned rows is not an index into the page's items: with two action rows, row
// 2 is the page's item 0.
Vector<DiscoItem> discoRows(const DiscoPage& page) {
    Vector<DiscoItem> rows;
    if (hasFeature(page.features, "jabber:iq:register")) {
        rows.push_back(DiscoItem(kRegisterRow, u"@Register", String()));
    }
    if (isCommandNode(page.features, page.identities)) {
        rows.push_back(DiscoItem(kExecuteRow, u"@Execute", String()));
    }
    if (hasIdentity(page.identities, "conference", "text")) {
        rows.push_back(DiscoItem(kJoinRow, u"@Join", String()));
    }
    if (hasFeature(page.features, "jabber:iq:search")) {
        rows.push_back(DiscoItem(kSearchRow, u"@Search", String()));
    }
    rows.insert(rows.end(), page.items.begin(), page.items.end());
    return rows;
}

Vector<DiscoItem> searchResultRows(XmlElement query) {
    Vector<DiscoItem> rows;
    const XmlElement x = query.child("x");
    // The presence of the form alone decides. A form without usable results gives no rows, even if
    // legacy items stand beside it.
    if (!x.isNull()) {
        readFormResults(x, rows);
    } else {
        readLegacyResults(query, rows);
    }
    return rows;
}

}  // namespace quorvalen
