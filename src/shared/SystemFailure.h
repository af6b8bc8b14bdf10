#pragma once

#include <QString>

// The system's words for a failed call, shared by every caller of the system's interfaces.

// The system's text for an error number (errno), as strerror gives it: "Connection refused".
QString SystemMessage(int error);

// Raises a Failure with the system's text for the error number.
[[noreturn]] void RaiseSystemFailure(int error);
