/*
 * Asks the system for the host name; failure gives an empty text.
 */
#include "platform/ComputerName.h"

#include <unistd.h>

QString ComputerName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}
