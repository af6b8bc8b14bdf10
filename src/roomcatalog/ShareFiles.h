#pragma once

#include "roomcatalog/CatalogueSongs.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// The song files on a room's shares, found as the room finds them.
class ShareFiles {
public:
    ShareFiles(QString driveRoot, QStringList drives);

    const QString& DriveRoot() const { return driveRoot_; }
    const QStringList& Drives() const { return drives_; }

    // The file the room plays for the song's path, or empty when it is on no share.
    QString Find(const QString& songPath) const;

    // Every file that some song's path names on some drive (a song names its path on each).
    void NameFilesOf(const QVector<CatalogueSong>& songs);
    bool Named(const QString& localFile) const { return named_.contains(localFile); }

    // The media files (by their name's ending) under `folder`, or under every drive's folder for
    // an empty one, sorted.
    QStringList MediaFiles(const QString& folder = QString()) const;

    // The drive letter whose folder holds `folder`, and the path of a file below it as a song's
    // path ("POP\0001.mpg"); empty when it is on none of the room's drives.
    QString DriveOf(const QString& folder) const;
    QString SongPathOf(const QString& drive, const QString& localFile) const;

private:
    QString driveRoot_;
    QStringList drives_;
    QSet<QString> named_;
};

// Whether the file's name ends as a video a room plays (.mpg, .mp4, .mkv, .vob, .dat, ...).
bool IsMediaFileName(const QString& name);
