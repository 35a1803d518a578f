/*
 * Walks a JSON object's text once and records where its top-level values lie, and where the
 * elements of one chosen array lie, without building any values. splitJson moves a single index
 * from key to colon to value; skipString and skipValue return the index just past what they read,
 * or -1, which ends the walk. Keys containing a backslash go through the real parser in decodeKey.
 * The layout is filled along the way, so it must arrive empty and may hold partial lists after a
 * false return.
 */
#include "data/jsonsplit.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A key with escapes as the parser reads it ("it\u0065ms" is "items"); false when the
// parser would not take it.
bool decodeKey(const QByteArray& raw, QByteArray* name)
{
    if (!raw.contains('\\')) {
        *name = raw;
        return true;
    }
    QJsonParseError err{};
    // QJsonDocument holds only an array or object at the top, so the key is wrapped in a
    // one-element array to be parsed.
    const QJsonDocument doc = QJsonDocument::fromJson("[\"" + raw + "\"]", &err);
    if (err.error != QJsonParseError::NoError || !doc.array().at(0).isString())
        return false;
    *name = doc.array().at(0).toString().toUtf8();
    return true;
}

bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// From the opening quote at i: the index just past the closing quote, or -1.
qsizetype skipString(const char* p, qsizetype i, qsizetype n)
{
    for (++i; i < n; ++i) {
        // The character after a backslash is stepped over, so the \" in "a\"b" does not end the
        // string.
        if (p[i] == '\\')
            ++i;
        else if (p[i] == '"')
            return i + 1;
    }
    return -1;
}

// From the first character of a value at i: the index just past it, or -1. Elements
// of an array value are recorded when elements is set.
qsizetype skipValue(const char* p, qsizetype i, qsizetype n, QList<JsonLayout::Range>* elements)
{
    if (i >= n)
        return -1;
    if (p[i] == '"')
        return skipString(p, i, n);
    if (p[i] != '{' && p[i] != '[') {
        while (i < n && p[i] != ',' && p[i] != '}' && p[i] != ']' && !space(p[i]))
            ++i;
        return i;
    }
    int depth = 0;
    qsizetype elemStart = -1;
    bool afterComma = false;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == '"') {
            if (depth == 1 && elements && elemStart < 0)
                elemStart = i;
            i = skipString(p, i, n);
            if (i < 0)
                return -1;
            // The loop adds one itself: for ["a"] skipString returns 4, and stepping back to 3
            // lets the bracket at 4 be seen next.
            --i;
        } else if (c == '{' || c == '[') {
            if (depth == 1 && elements && elemStart < 0)
                elemStart = i;
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
            if (depth == 0) {
                // Ranges run up to the comma or bracket, spaces before it included: [1, 22 ] gives
                // {1, 2} and {4, 7}.
                if (elements && elemStart >= 0)
                    elements->append({elemStart, i});
                else if (elements && afterComma)
                    return -1; // "[1,]"
                return i + 1;
            }
        } else if (c == ',' && depth == 1) {
            if (elements) {
                if (elemStart < 0)
                    return -1;
                elements->append({elemStart, i});
                elemStart = -1;
                afterComma = true;
            }
        } else if (depth == 1 && elements && elemStart < 0 && !space(c)) {
            elemStart = i;
        }
    }
    return -1;
}

} // namespace

bool splitJson(const QByteArray& text, const QByteArray& arrayKey, JsonLayout* out)
{
    const char* p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < n && space(p[i]))
            ++i;
    };
    skipSpace();
    if (i >= n || p[i] != '{')
        return false;
    ++i;
    for (;;) {
        skipSpace();
        // A closing brace is accepted here only before the first member, so {} passes and {"a":1,}
        // fails at the quote test below.
        if (i < n && p[i] == '}' && out->members.isEmpty())
            break;
        if (i >= n || p[i] != '"')
            return false;
        const qsizetype keyEnd = skipString(p, i, n);
        if (keyEnd < 0)
            return false;
        QByteArray key = text.mid(i + 1, keyEnd - i - 2);
        QByteArray name;
        if (!decodeKey(key, &name))
            return false;
        i = keyEnd;
        skipSpace();
        if (i >= n || p[i] != ':')
            return false;
        ++i;
        skipSpace();
        const qsizetype start = i;
        const bool wanted = name == arrayKey && i < n && p[i] == '[';
        // A repeated key starts the list afresh, so elements belong to the last array under it,
        // while members keeps both occurrences.
        if (wanted)
            out->elements.clear();
        i = skipValue(p, i, n, wanted ? &out->elements : nullptr);
        if (i < 0)
            return false;
        out->members.append({std::move(key), std::move(name), {start, i}});
        skipSpace();
        if (i < n && p[i] == ',') {
            ++i;
            continue;
        }
        if (i < n && p[i] == '}')
            break;
        return false;
    }
    ++i;
    skipSpace();
    return i == n;
}
