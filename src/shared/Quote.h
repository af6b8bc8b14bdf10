#pragma once

#include <QString>

// A text argument of a call text: enclosed in single quotes, inner single quotes doubled.
QString Quoted(const QString& text);
