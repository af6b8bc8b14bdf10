/*
 * Lists a single folder level through QDir, giving bare names without the path.
 */
#include "player/PromoFiles.h"

#include <QDir>

QStringList PromoFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot,
                                  QDir::Name | QDir::IgnoreCase);
}
