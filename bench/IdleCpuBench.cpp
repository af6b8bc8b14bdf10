// What an idle room costs: a player window after its preparation step, on its promo screen, its
// event loop left alone for SECONDS (10 by default), with the promo interval absent, 0 and
// 2000 ms. Prints a table row (BenchRows.h) for each with the share of one core the process
// used; the goal is at most 0.5 % whatever the setting.
//
//   idle_cpu_bench [SECONDS]
#include "BenchProgram.h"
#include "BenchRows.h"
#include "RoundTrip.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    ApplyPlayerProcessSettings();
    UseOffscreenUnlessChosen();
    QApplication application(argc, argv);
    const int seconds = CountArgument(argc, argv, 1, 10);
    constexpr double kGoalPercent = 0.5;

    for (const char* setting : {"", "IntervalPromo=0", "IntervalPromo=2000"}) {
        BenchWindow player(setting);
        player.window->show();
        for (int tick = 0; tick < 5; ++tick)
            player.window->TimerPreparationTimer(); // its pairing step fails without a database
        QTimer::singleShot(1000, &application, &QApplication::quit); // settle first
        QApplication::exec();
        const double before = CpuSeconds();
        QTimer::singleShot(seconds * 1000, &application, &QApplication::quit);
        QApplication::exec();
        const double percent = (CpuSeconds() - before) * 100.0 / seconds;
        const std::string interval = *setting ? setting + 14 : "absent";
        PrintLimitRow("idle on the promo screen, IntervalPromo " + interval +
                          ", % of a core over " + std::to_string(seconds) + " s",
                      1, percent, "-", "%", kGoalPercent);
    }
    return 0;
}
