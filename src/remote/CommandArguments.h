#pragma once

#include <QString>
#include <optional>

// The argument of a controller's command as a number: decimal digits with an optional sign,
// within 32 bits, with ASCII blanks around them ignored; nothing else converts.
std::optional<int> DecimalInteger(const QString& text);

// The same, for steps where an argument that does not convert fails the request: raises a
// Failure "'text' is not a valid integer value".
int IntegerArgument(const QString& text);
