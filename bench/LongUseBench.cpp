// Whether a room slows down over a night of requests: the round trip of "38#" (answered on the
// connection's thread) and of "33#" (a step on the window thread, so that it waits for whatever
// the window does with the requests' history) through the player window's whole request frame
// when the window is fresh, and again after REQUESTS more requests (100 000 by default, about a
// night of tablets polling a room), with the diagnostic strip shown and hidden. Prints the
// medians and p99 in microseconds, the ratio of the medians and whether it meets the goal
// (after / fresh at most 1.2).
//
//   long_use_bench [REQUESTS]
#include "BenchProgram.h"
#include "BenchRows.h"
#include "RoundTrip.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

int main(int argc, char* argv[])
{
    ApplyPlayerProcessSettings();
    UseOffscreenUnlessChosen();
    QApplication application(argc, argv);
    const int load = std::max(1000, CountArgument(argc, argv, 1, 100000));
    constexpr int kSample = 2000;
    constexpr int kLoadClients = 4;
    constexpr double kGoal = 1.2;

    std::printf("strip   command  fresh p50/p99 us   after %d p50/p99 us   after/fresh p50  "
                "goal  meets\n",
                load);
    for (const char* strip : {"1", "0"}) {
        BenchWindow player(QByteArray("MonitorPerintah=") + strip);
        player.window->show();
        const auto measure = [&] {
            return std::pair{
                MeasureServingWindow(player.Port(), 1, kSample),
                MeasureServingWindow(player.Port(), 1, kSample, QStringLiteral("33#"))};
        };
        const auto fresh = measure();
        MeasureServingWindow(player.Port(), kLoadClients, load / kLoadClients);
        const auto after = measure();
        for (const auto& [command, before, now] :
             {std::tuple{"38#", fresh.first, after.first}, {"33#", fresh.second, after.second}}) {
            const double ratio = now.p50 / before.p50;
            std::printf("%-6s  %-7s  %8.1f /%8.1f   %12.1f /%8.1f   %15.2f  %4.1f  %s\n",
                        strip[0] == '1' ? "shown" : "hidden", command, before.p50, before.p99,
                        now.p50, now.p99, ratio, kGoal, ratio <= kGoal ? "yes" : "no");
        }
    }
    return 0;
}
