#pragma once

#include "BenchProgram.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// What the command benchmarks share: timing controllers' round trips, and a player window that
// serves them without a database.

inline const QString kBenchKey = QStringLiteral("ZvRoomCtl2026");

struct Percentiles {
    double p50;
    double p99;
};

// Every client sends `requests` commands one after the other, all clients at once; the times
// are in microseconds.
Percentiles MeasureRoundTrips(quint16 port, int clients, int requests,
                              const QString& command = QStringLiteral("38#"));

// The same while this (the window) thread keeps serving the window's share of each request.
Percentiles MeasureServingWindow(quint16 port, int clients, int requests,
                                 const QString& command = QStringLiteral("38#"));

// The same two, every round trip's time in microseconds, unsorted.
std::vector<double> RoundTripTimes(quint16 port, int clients, int requests,
                                   const QString& command = QStringLiteral("38#"));
std::vector<double> ServingWindowTimes(quint16 port, int clients, int requests,
                                       const QString& command = QStringLiteral("38#"));

quint16 FreePort();

// A player window on a program folder of its own (the installation's pictures and two promo
// pictures) whose settings point at loopback and send the sound nowhere, listening for
// controllers on a free port; "38#" needs no database. Raises when creation did not finish.
struct BenchWindow {
    explicit BenchWindow(const QByteArray& playerSettings = QByteArray());
    QTemporaryDir folder;
    std::unique_ptr<ProgramWindow> program;
    Tfplayer* window = nullptr; // program's window
    quint16 Port() const;
};
