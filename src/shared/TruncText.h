#pragma once

#include <QString>

// S unchanged when it has at most N characters; otherwise its first N characters with the
// N-th replaced by an ellipsis, so that the result is exactly N characters long.
QString TruncText(const QString& S, int N);
