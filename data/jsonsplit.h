#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// The layout of a JSON object's text, found by one pass that follows only strings and
// nesting, so that its large parts can be parsed on several threads at once. It does
// not validate: whatever it hands out still goes through the real parser.
struct JsonLayout
{
    using Range = std::pair<qsizetype, qsizetype>; // [start, end) in the text
    struct Member
    {
        QByteArray key;  // as written between the quotes
        QByteArray name; // the key as the parser reads it (escapes decoded), UTF-8
        Range value;
    };
    QList<Member> members;   // the top-level members, in order
    QList<Range> elements;   // the elements of the array value of the member asked for
};

// False when the text is no object the pass can follow (the caller then parses it whole).
bool splitJson(const QByteArray& text, const QByteArray& arrayKey, JsonLayout* out);
