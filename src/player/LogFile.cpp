#include "player/LogFile.h"

#include "shared/Failure.h"

#include <QDir>
#include <QFile>

namespace {

int CountTextFiles(const QDir& folder)
{
    if (!folder.exists())
        return 0;
    const QStringList names = folder.entryList(
        {QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    return int(names.size());
}

} // namespace

QString WriteNumberedLogFile(const QString& folder, const QStringList& lines)
{
    QDir dir(folder);
    const int count = CountTextFiles(dir);
    if (!dir.exists() && !QDir().mkdir(dir.absolutePath()))
        throw Failure(QStringLiteral("Cannot create folder \"%1\"").arg(dir.absolutePath()));

    QByteArray content;
    for (const QString& line : lines)
        content += line.toLocal8Bit() + "\r\n";

    for (int number = count + 1;; ++number) {
        QFile file(dir.filePath(QStringLiteral("Log %1.txt").arg(number)));
        // NewOnly refuses a name that exists, even one made by another program meanwhile.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            throw Failure(QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(file.fileName(), file.errorString()));
        }
        if (file.write(content) != content.size() || !file.flush())
            throw Failure(QStringLiteral("Cannot write file \"%1\". %2")
                              .arg(file.fileName(), file.errorString()));
        return file.fileName();
    }
}
