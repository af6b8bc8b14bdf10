#pragma once

#include "roomweb/StrictInteger.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>
#include <optional>

// The fields of a request that a browser sent: a JSON body or a query string. Each read checks
// its field and notes the first problem in words a page can show; after the reads, Ok() tells
// whether every field was as asked, and a request with a problem changes nothing.
class InputFields {
public:
    // A body must be one JSON object of at most kMaxBodyBytes; anything else is a problem.
    static constexpr qsizetype kMaxBodyBytes = 16 * 1024;
    static InputFields FromBody(const QByteArray& body);
    static InputFields FromQuery(const QUrlQuery& query);

    // A whole number within [min, max]: a JSON number without fraction or, in a query or as
    // JSON text, decimal digits with an optional leading '-'. Missing: fallback, or a problem
    // when there is none.
    int Integer(const char* name, int min, int max, std::optional<int> fallback = std::nullopt);
    // Text of 1 to maxChars characters (0 allowed when allowEmpty) without control characters,
    // blanks at both ends removed.
    QString Text(const char* name, int maxChars, bool allowEmpty = false);
    // One of the given words; missing: fallback, or a problem when it is empty.
    QString Word(const char* name, std::initializer_list<const char*> words,
                 const char* fallback = nullptr);

    bool Ok() const { return problem_.isEmpty(); }
    const QString& Problem() const { return problem_; }

private:
    InputFields(QJsonObject fields, QString problem);
    void Note(const QString& problem);

    QJsonObject fields_;
    QString problem_;
};
