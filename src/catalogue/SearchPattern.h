#pragma once

#include <QString>

// The database pattern of a search text: backslashes removed, "%" written as "\%", and every
// blank turned into the wildcard "%".
QString SearchPattern(const QString& keyword);
