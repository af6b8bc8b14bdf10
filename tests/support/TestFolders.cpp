/*
 * Builds a throwaway program folder on disk for one test and fills it with settings, pictures and
 * other files. Paths are taken relative to the temporary folder, which goes with the object, and a
 * failed write marks the running test as failed without stopping it.
 */
#include "support/TestFolders.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

TestProgramFolder::TestProgramFolder()
{
    if (!dir_.isValid())
        ADD_FAILURE() << "no temporary folder";
}

QString TestProgramFolder::Path() const
{
    return dir_.path() + QLatin1Char('/');
}

void TestProgramFolder::WriteFile(const QString& relative, const QByteArray& content) const
{
    const QString path = Path() + relative;
    // QFile::open does not create folders, so missing parents such as tools/gambar are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

void TestProgramFolder::WriteSettings(const QString& playerLines,
                                      const QString& otherSections) const
{
    // The given lines come first: where they name a host too, theirs is the one read.
    const QString settings =
        QStringLiteral("[PlayerKaraoke]\r\n") + playerLines +
        QStringLiteral(
            "\r\nServerLaguHost=127.0.0.1\r\n[Transaksi]\r\nServerTransaksi=127.0.0.1\r\n") +
        otherSections;
    WriteFile(QStringLiteral("setting.ini"), settings.toUtf8());
}

void TestProgramFolder::WritePictures() const
{
    const auto picture = [this](const QString& relative, QColor colour, const char* format) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        QDir().mkpath(QFileInfo(Path() + relative).absolutePath());
        if (!image.save(Path() + relative, format))
            ADD_FAILURE() << "cannot write " << relative.toStdString();
    };
    picture(QStringLiteral("tools/gambar/listatas.png"), Qt::darkBlue, "PNG");
    picture(QStringLiteral("tools/gambar/switch.jpg"), Qt::darkGreen, "JPG");
    picture(QStringLiteral("tools/gambar/switch1.jpg"), Qt::darkRed, "JPG");
    // The later name is written first, so order of creation and order of names differ.
    picture(QStringLiteral("promo/b-second.png"), Qt::blue, "PNG");
    picture(QStringLiteral("promo/a-first.png"), Qt::red, "PNG");
    // Comes after the pictures, which create tools/gambar: QFile::copy makes no folders.
    QFile::copy(QStringLiteral(ROOMPLAYER_FIXTURES "/pictures/loading.gif"),
                Path() + QStringLiteral("tools/gambar/loading.gif"));
}
