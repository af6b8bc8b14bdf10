#pragma once

#include <QString>
#include <QStringList>

// What opening a song file tells: whether it opens, what it holds, and whether its streams
// decode.
struct MediaFacts {
    QString unreadable;   // FFmpeg's error when the file does not open as media
    QString undecodable;  // the decoder's error for a stream that does not decode
    int videoStreams = 0; // cover pictures left out
    int audioStreams = 0;
    double durationSeconds = 0;
};

// Opens the file, reads its streams and decodes the first frame of the first video stream and of
// every audio stream.
MediaFacts CheckMediaFile(const QString& path);

// The problems of a song's file against its record: a list of (problem, detail) pairs.
struct SongProblem {
    QString problem;
    QString detail;
};
QList<SongProblem> ProblemsOf(const MediaFacts& facts, int voc, int xvoc);
