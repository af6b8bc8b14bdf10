/*
 * Loads still and animated picture files into labels; a failure is thrown before the label is
 * changed, so the label keeps what it showed.
 */
#include "platform/Pictures.h"

#include "shared/Failure.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPixmap>

namespace {

// Tests only that the path is a file; one that cannot be opened or decoded fails later, in the
// caller.
void RequireReadable(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw Failure(QStringLiteral("Cannot open file \"%1\". No such file").arg(path));
}

} // namespace

QString NativePath(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

void LoadPicture(QLabel* target, const QString& path)
{
    const QString file = NativePath(path);
    RequireReadable(file);
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull())
        throw Failure(
            QStringLiteral("Cannot load picture \"%1\". %2").arg(file, reader.errorString()));
    target->setPixmap(QPixmap::fromImage(image));
}

void LoadAnimation(QLabel* target, const QString& path)
{
    const QString file = NativePath(path);
    RequireReadable(file);
    auto* movie = new QMovie(file, QByteArray(), target);
    if (!movie->isValid()) {
        // The label is the movie's parent, so without this a rejected movie would stay until the
        // label is destroyed.
        delete movie;
        throw Failure(QStringLiteral("Cannot load picture \"%1\"").arg(file));
    }
    // deleteLater waits for the event loop, so the old movie still exists while setMovie replaces
    // it.
    if (QMovie* previous = target->movie())
        previous->deleteLater();
    target->setMovie(movie);
    movie->start();
}
