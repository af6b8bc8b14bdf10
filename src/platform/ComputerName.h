#pragma once

#include <QString>

// The name of this PC as the system knows it (its host name).
QString ComputerName();
