#pragma once

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <optional>
#include <utility>

// The file-name pattern of an import: "{artist} - {title}" takes the artist and the title from
// a file's name (without its ending); {any} stands for text that is left out; the rest of the
// pattern must stand in the name as it is. Raises a Failure for a pattern without {title}.
class FileNamePattern {
public:
    explicit FileNamePattern(const QString& pattern);

    struct Names {
        QString title;
        QString artist;
    };
    // The names a file's base name gives, or none when it does not fit the pattern.
    std::optional<Names> Match(const QString& baseName) const;

private:
    QRegularExpression expression_;
};

// The stream rule of an import: for a count of audio streams, the streams with and without the
// guide vocal. Written "2:1,0 1:0,0" (a file with two audio streams gets voc 1 and xvoc 0, one
// with a single stream voc 0 and xvoc 0); raises a Failure for anything else.
class StreamRule {
public:
    explicit StreamRule(const QString& rule);

    // voc and xvoc for a file with `audioStreams` audio streams, or none when the rule has no
    // entry for that count.
    std::optional<std::pair<int, int>> For(int audioStreams) const;

private:
    QMap<int, std::pair<int, int>> entries_;
};
