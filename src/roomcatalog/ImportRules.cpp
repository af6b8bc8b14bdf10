/*
 * Turns the two text options of an import into rules once and applies them to each file. The
 * constructors raise a Failure on a malformed pattern or rule, so Match and For run on checked
 * ones and answer a file that does not fit with none.
 */
#include "roomcatalog/ImportRules.h"

#include "shared/Failure.h"

FileNamePattern::FileNamePattern(const QString& pattern)
{
    static const QRegularExpression field(QStringLiteral("\\{(artist|title|any)\\}"));
    QString expression = QStringLiteral("^");
    qsizetype at = 0;
    bool title = false;
    bool artist = false;
    for (auto it = field.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        expression += QRegularExpression::escape(pattern.mid(at, match.capturedStart() - at));
        const QString name = match.captured(1);
        // A group name may stand only once in the expression; {any} has no name and may repeat.
        if ((name == QLatin1String("title") && title) ||
            (name == QLatin1String("artist") && artist))
            throw Failure(QStringLiteral("the pattern names {%1} twice").arg(name));
        title = title || name == QLatin1String("title");
        artist = artist || name == QLatin1String("artist");
        // The fields are lazy, so the first separator splits: "{artist} - {title}" on "A - B - C"
        // gives the artist "A" and the title "B - C". {any} may match nothing, the other two need
        // a character.
        expression += name == QLatin1String("any") ? QStringLiteral("(?:.*?)")
                                                   : QStringLiteral("(?<%1>.+?)").arg(name);
        at = match.capturedEnd();
    }
    expression += QRegularExpression::escape(pattern.mid(at)) + QStringLiteral("$");
    if (!title)
        throw Failure(QStringLiteral("the pattern \"%1\" has no {title}").arg(pattern));
    expression_.setPattern(expression);
}

std::optional<FileNamePattern::Names> FileNamePattern::Match(const QString& baseName) const
{
    const QRegularExpressionMatch match = expression_.match(baseName);
    if (!match.hasMatch())
        return std::nullopt;
    // Without {artist} in the pattern the group does not exist and the artist is empty.
    Names names{match.captured(QStringLiteral("title")).trimmed(),
                match.captured(QStringLiteral("artist")).trimmed()};
    // A title of blanks passes the expression but is empty once trimmed.
    if (names.title.isEmpty())
        return std::nullopt;
    return names;
}

StreamRule::StreamRule(const QString& rule)
{
    static const QRegularExpression entry(QStringLiteral("^(\\d{1,2}):(\\d{1,2}),(\\d{1,2})$"));
    // Blanks and semicolons part the entries, so none may stand inside one: "2:1, 0" is refused.
    const QStringList parts =
        rule.split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QRegularExpressionMatch match = entry.match(part);
        if (!match.hasMatch())
            throw Failure(
                QStringLiteral("the stream rule \"%1\" is not COUNT:VOC,XVOC ...").arg(rule));
        const int count = match.captured(1).toInt();
        const int voc = match.captured(2).toInt();
        const int xvoc = match.captured(3).toInt();
        // Streams count from 0, so "2:1,0" fits and "1:1,0" is refused.
        if (count < 1 || voc >= count || xvoc >= count)
            throw Failure(QStringLiteral("the stream rule's \"%1\" names a stream a file with %2 "
                                         "audio streams does not have")
                              .arg(part)
                              .arg(count));
        // A later entry for the same count replaces the earlier one.
        entries_[count] = {voc, xvoc};
    }
    if (entries_.isEmpty())
        throw Failure(QStringLiteral("the stream rule is empty"));
}

std::optional<std::pair<int, int>> StreamRule::For(int audioStreams) const
{
    const auto found = entries_.constFind(audioStreams);
    if (found == entries_.constEnd())
        return std::nullopt;
    return *found;
}
