// What a browser sends the web controller: a JSON body or a query string read field by field,
// a whole number in a field, the Cookie header and the guest's Authorization header. The first
// byte picks the reader, the rest is the input. Every read must give what its rule promises
// whatever the bytes: a number within its range, a text within its length without control
// characters or blanks at its ends, one of the words asked for, and a problem noted for anything
// else. Numbers and cookies are compared with conversions of this target's own.
#include "FuzzSupport.h"

#include "roomweb/InputFields.h"
#include "roomweb/WebRequest.h"

#include <QUrlQuery>
#include <limits>
#include <optional>
#include <string>

namespace {

// The number rule: an optional '-', then one to ten decimal digits, within 32 bits signed.
std::optional<int> ReferenceInteger(const QString& text)
{
    const std::u16string chars = text.toStdU16String();
    const size_t first = !chars.empty() && chars[0] == u'-' ? 1 : 0;
    if (chars.size() == first || chars.size() - first > 10)
        return std::nullopt;
    long long magnitude = 0;
    for (size_t at = first; at < chars.size(); ++at) {
        if (chars[at] < u'0' || chars[at] > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (chars[at] - u'0');
    }
    const long long value = first == 1 ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

bool HasControl(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

bool Blank(QChar c)
{
    return c.isSpace();
}

// A text read: within its length, without control characters or blanks at its ends, and empty
// only where allowed or with a problem noted.
void ReadText(InputFields& fields, const char* name, int maxChars, bool allowEmpty)
{
    const QString text = fields.Text(name, maxChars, allowEmpty);
    FUZZ_CHECK(text.size() <= maxChars);
    FUZZ_CHECK(!HasControl(text));
    FUZZ_CHECK(text.isValidUtf16());
    FUZZ_CHECK(text.isEmpty() || (!Blank(text.front()) && !Blank(text.back())));
    FUZZ_CHECK(allowEmpty || !text.isEmpty() || !fields.Ok());
}

// The reads the API makes of its fields, each checked against its promise. `song` is the
// field's text where the input gives it as one.
void ReadFields(InputFields fields, const std::optional<QString>& song = std::nullopt)
{
    const bool okBefore = fields.Ok();
    const int songId = fields.Integer("song", 1, std::numeric_limits<int>::max());
    FUZZ_CHECK(songId >= 1);
    if (okBefore && song) {
        const std::optional<int> expected = ReferenceInteger(*song);
        const bool taken = expected && *expected >= 1;
        FUZZ_CHECK(fields.Ok() == taken);
        FUZZ_CHECK(!taken || songId == *expected);
    }
    const int value = fields.Integer("value", 0, 100, 50);
    FUZZ_CHECK(value >= 0 && value <= 100);
    const int mode = fields.Integer("mode", -4, 4, 0);
    FUZZ_CHECK(mode >= -4 && mode <= 4);
    ReadText(fields, "channel", 20, false);
    ReadText(fields, "q", 100, true);
    const QString field = fields.Word("field", {"title", "artist"}, "title");
    FUZZ_CHECK(field == u"title" || field == u"artist" || field.isEmpty());
    FUZZ_CHECK(!field.isEmpty() || !fields.Ok());
    // a problem stays noted, and is always told in words
    FUZZ_CHECK(okBefore || !fields.Ok());
    FUZZ_CHECK(fields.Ok() == fields.Problem().isEmpty());
}

void CheckStrictInteger(const QString& text)
{
    FUZZ_CHECK(StrictInteger(text) == ReferenceInteger(text));
}

// The cookie rule: pieces split at ';', blanks around each removed; the first piece whose
// name (before its first '=', not empty) is `name` gives its value.
QByteArray ReferenceCookie(const QByteArray& header, const QByteArray& name)
{
    const std::string text = header.toStdString();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        while (!piece.empty() && blank(piece.front()))
            piece.erase(piece.begin());
        while (!piece.empty() && blank(piece.back()))
            piece.pop_back();
        const size_t equals = piece.find('=');
        if (equals != std::string::npos && equals > 0 &&
            piece.substr(0, equals) == name.toStdString())
            return QByteArray::fromStdString(piece.substr(equals + 1));
        start = end + 1;
    }
    return QByteArray();
}

void CheckHeaders(const QByteArray& bytes)
{
    WebRequest request;
    request.cookies = bytes;
    request.authorization = bytes;
    for (const QByteArray& name : {QByteArray("roomweb_session"), bytes.left(bytes.indexOf('='))}) {
        const QByteArray value = request.Cookie(name);
        FUZZ_CHECK(value == ReferenceCookie(bytes, name));
        FUZZ_CHECK(!value.contains(';'));
    }
    const QString token = request.GuestToken();
    if (!bytes.startsWith("Guest "))
        FUZZ_CHECK(token.isEmpty());
    else
        FUZZ_CHECK(token == QString::fromLatin1(bytes.mid(6).trimmed()));
    // the header's own blanks (ASCII) are not part of the token
    const auto asciiBlank = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    FUZZ_CHECK(token.isEmpty() || (!asciiBlank(token.front()) && !asciiBlank(token.back())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest = InputBytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        const InputFields fields = InputFields::FromBody(rest);
        FUZZ_CHECK(fields.Ok() || !fields.Problem().isEmpty());
        if (rest.size() > InputFields::kMaxBodyBytes)
            FUZZ_CHECK(!fields.Ok());
        ReadFields(fields);
        break;
    }
    case 1: {
        const QUrlQuery query(QString::fromUtf8(rest));
        std::optional<QString> song;
        if (query.hasQueryItem(QStringLiteral("song")))
            song = query.queryItemValue(QStringLiteral("song"), QUrl::FullyDecoded);
        ReadFields(InputFields::FromQuery(query), song);
        break;
    }
    case 2:
        CheckStrictInteger(InputUtf16Units(data + 1, size - 1));
        CheckStrictInteger(QString::fromUtf8(rest));
        break;
    default:
        CheckHeaders(rest);
        break;
    }
    return 0;
}
