/*
 * Shortens text by UTF-16 units: "abcdef" with N = 4 gives "abc…".
 */
#include "shared/TruncText.h"

QString TruncText(const QString& S, int N)
{
    if (S.length() <= N)
        return S;
    if (N <= 0)
        return QString();
    return S.left(N - 1) + QChar(0x2026);
}
