#pragma once

#include <QStringView>
#include <optional>

// A decimal integer of 32 bits, strictly: digits with an optional leading '-', nothing else (no
// '+', no blanks, no other digits). What a room answers and what a browser sends are read with
// it alike.
std::optional<int> StrictInteger(QStringView text);
