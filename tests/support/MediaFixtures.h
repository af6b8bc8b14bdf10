#pragma once

#include <QString>
#include <QStringList>

// A small karaoke video made with ffmpeg: 320x240 at 25 frames a second with a coloured test
// picture, and TWO audio streams, each a sine tone of `channels` channels (the first stream at
// firstToneHz, the second at secondToneHz), so that a test can tell which stream plays; a
// secondToneHz of 0 leaves the second stream out. The container follows the file's extension:
// .mpg/.mpeg/.vob an MPEG-2 program stream (mpeg2video, mp2), .dat an MPEG-1 program stream
// (mpeg1video, mp2), anything else what ffmpeg makes of the extension with mpeg4 video and AAC
// audio (.mkv, .mp4, ...). Missing folders are made. Returns the path;
// a failing ffmpeg fails the running test and returns an empty text.
QString MakeKaraokeVideo(const QString& path, double seconds, int firstToneHz = 440,
                         int secondToneHz = 880, int channels = 1);

// Runs ffmpeg (quiet, overwriting) with `arguments` and then `path` as its output, making
// missing folders. Returns the path; a failing ffmpeg fails the running test and returns an
// empty text.
QString RunFfmpeg(const QString& path, const QStringList& arguments);
