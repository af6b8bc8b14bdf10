#pragma once

#include <QStringList>

// The names of the normal files in the promo folder, sorted by name regardless of case
// (none when it is missing).
QStringList PromoFiles(const QString& folder);
