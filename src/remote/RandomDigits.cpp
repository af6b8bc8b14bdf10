#include "remote/RandomDigits.h"

#include <QRandomGenerator>

QString RandomDigits(int N)
{
    // Every digit stands six times in the table, so each is equally likely.
    static const QString table =
        QStringLiteral("123456789012345678901234567890123456789012345678901234567890");
    QString result;
    for (int i = 0; i < N; ++i)
        result.append(table.at(QRandomGenerator::global()->bounded(60)));
    return result;
}
