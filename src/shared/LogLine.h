#pragma once

#include <QString>
#include <QTime>

// One line of the activity log: "*" + "hh:mm:ss" + " =>" + message.
QString FormatLogLine(const QTime& time, const QString& message);
