/*
 * Reads the fields of a request from JSON or a query string into one JSON object, then checks them
 * one at a time. A read that fails notes a problem and returns a harmless-looking value, so
 * callers must ask Ok() before using what they read.
 */
#include "roomweb/InputFields.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

InputFields::InputFields(QJsonObject fields, QString problem)
    : fields_(std::move(fields))
    , problem_(std::move(problem))
{
}

InputFields InputFields::FromBody(const QByteArray& body)
{
    // The size is checked before parsing, so that an oversized body costs no parsing.
    if (body.size() > kMaxBodyBytes)
        return InputFields({}, QStringLiteral("The request is too large"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return InputFields({}, QStringLiteral("The request is not a JSON object"));
    return InputFields(document.object(), QString());
}

InputFields InputFields::FromQuery(const QUrlQuery& query)
{
    QJsonObject fields;
    QString problem;
    // Values from a query are stored as strings, which Integer() accepts as well as numbers. A
    // repeated name is refused, not settled by taking one of its values.
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (fields.contains(name))
            problem = QStringLiteral("The field \"%1\" is given twice").arg(name.left(40));
        fields.insert(name, value);
    }
    return InputFields(fields, problem);
}

void InputFields::Note(const QString& problem)
{
    // Later problems are dropped, so the page is shown the first one.
    if (problem_.isEmpty())
        problem_ = problem;
}

int InputFields::Integer(const char* name, int min, int max, std::optional<int> fallback)
{
    const QJsonValue value = fields_.value(QLatin1String(name));
    std::optional<int> number;
    // A JSON null counts as missing here, unlike in Text() and Word().
    if (value.isUndefined() || value.isNull()) {
        if (fallback)
            return *fallback;
        Note(QStringLiteral("The field \"%1\" is missing").arg(name));
        return min;
    }
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The size test keeps the cast to int in range. 3.0 passes as 3, while 3.5 and 2147483648
        // leave `number` empty and end in the problem below.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 2147483648.0)
            number = int(d);
    } else if (value.isString()) {
        number = StrictInteger(value.toString());
    }
    if (!number || *number < min || *number > max) {
        Note(QStringLiteral("The field \"%1\" must be a whole number from %2 to %3")
                 .arg(name)
                 .arg(min)
                 .arg(max));
        return min;
    }
    return *number;
}

QString InputFields::Text(const char* name, int maxChars, bool allowEmpty)
{
    const QJsonValue value = fields_.value(QLatin1String(name));
    // With allowEmpty a missing field reads as empty text, but a null or a number is still
    // refused.
    if (!value.isString() && !(allowEmpty && value.isUndefined())) {
        Note(QStringLiteral("The field \"%1\" must be a text").arg(name));
        return QString();
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty() && !allowEmpty) {
        Note(QStringLiteral("The field \"%1\" must not be empty").arg(name));
        return QString();
    }
    // Counts UTF-16 units after trimming, so blanks at the ends do not use up the limit.
    if (text.size() > maxChars) {
        Note(QStringLiteral("The field \"%1\" may have at most %2 characters")
                 .arg(name)
                 .arg(maxChars));
        return QString();
    }
    // Unpaired surrogates are refused with the same message as control characters. A tab inside
    // the text is refused, one at the end was trimmed already.
    bool control = !text.isValidUtf16();
    for (const QChar c : text)
        control = control || c.category() == QChar::Other_Control;
    if (control) {
        Note(QStringLiteral("The field \"%1\" holds a control character").arg(name));
        return QString();
    }
    return text;
}

QString InputFields::Word(const char* name, std::initializer_list<const char*> words,
                          const char* fallback)
{
    const QJsonValue value = fields_.value(QLatin1String(name));
    if (value.isUndefined() && fallback)
        return QString::fromLatin1(fallback);
    // A value that is not a string becomes empty here and, like a word in another case, matches
    // none of the allowed words.
    const QString text = value.toString();
    for (const char* word : words) {
        if (text == QLatin1String(word))
            return text;
    }
    QStringList allowed;
    for (const char* word : words)
        allowed << QString::fromLatin1(word);
    Note(QStringLiteral("The field \"%1\" must be one of: %2").arg(name, allowed.join(u", ")));
    return QString();
}
