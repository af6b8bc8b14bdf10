#pragma once

#include <QString>

// N random decimal digits (leading zeros possible), each digit equally likely.
QString RandomDigits(int N);
