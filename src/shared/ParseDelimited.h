#pragma once

#include <QStringList>

// The pieces of `value` between occurrences of `delimiter`: "11#5" gives 11 and 5, "A##B" gives
// A, an empty piece and B, an empty value one empty piece, and a value ending in the delimiter a
// final empty piece. Raises a Failure for an empty delimiter.
QStringList ParseDelimited(const QString& value, const QString& delimiter);
