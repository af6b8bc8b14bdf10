#include "shared/SystemFailure.h"

#include "shared/Failure.h"

#include <system_error>

QString SystemMessage(int error)
{
    // The same text as strerror, without its shared buffer.
    return QString::fromStdString(std::generic_category().message(error));
}

void RaiseSystemFailure(int error)
{
    throw Failure(SystemMessage(error));
}
