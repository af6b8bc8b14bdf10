#pragma once

#include <QString>
#include <QTime>

// One line of the activity log: "*" + "hh:mm:ss" + " =>" + message.
QString FormatLogLine(const QTime& time, const QString& message);

// A size as log lines give it: "64 MiB", "1.5 MiB", "300 KiB" (rounded up).
QString SizeText(qint64 bytes);
