#pragma once

#include <QString>
#include <QStringList>

// Runs pactl against the test's sound server and answers what it printed, trimmed. A pactl that
// fails, or takes more than 10 s, fails the test and answers an empty text.
QString Pactl(const QStringList& arguments);

// The loudest channel of a sink in per cent, as pactl shows it; -1 when it cannot be read.
int SinkPercent(const QString& sink);
