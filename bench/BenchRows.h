#pragma once

// The benchmark programs' output for scripts/bench: one tab-separated line per table row,
//   row <TAB> measure <TAB> player <TAB> anchor <TAB> ratio <TAB> goal <TAB> meets goal
// Other output lines are the programs' own notes.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using Samples = std::vector<double>;

inline double Median(Samples values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double Percentile(Samples values, int percent)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * std::size_t(percent) / 100)];
}

inline std::string Figure(double value, const char* unit)
{
    char text[64];
    std::snprintf(text, sizeof text, value >= 100 ? "%.0f %s" : "%.1f %s", value, unit);
    return text;
}

inline void PrintLine(const std::string& measure, const std::string& player,
                      const std::string& anchor, const std::string& ratio, const std::string& goal,
                      const std::string& meets)
{
    std::printf("row\t%s\t%s\t%s\t%s\t%s\t%s\n", measure.c_str(), player.c_str(), anchor.c_str(),
                ratio.c_str(), goal.c_str(), meets.c_str());
    std::fflush(stdout);
}

// A measure against its anchor whose goal is a ratio of at most maxRatio.
inline void PrintRow(const std::string& measure, double player, double anchor, const char* unit,
                     double maxRatio)
{
    const double ratio = anchor > 0 ? player / anchor : 0;
    char ratioText[32], goal[32];
    std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
    std::snprintf(goal, sizeof goal, "ratio <= %.1f", maxRatio);
    PrintLine(measure, Figure(player, unit), Figure(anchor, unit), ratioText, goal,
              anchor > 0 && ratio <= maxRatio ? "yes" : "no");
}

// A measure with an absolute goal (player at most limit).
inline void PrintLimitRow(const std::string& measure, double player, const std::string& anchor,
                          const char* unit, double limit)
{
    PrintLine(measure, Figure(player, unit), anchor, "-", "<= " + Figure(limit, unit),
              player <= limit ? "yes" : "no");
}

// A part of a measure, or a figure reported without a goal.
inline void PrintPart(const std::string& measure, double player, const char* unit)
{
    PrintLine(measure, Figure(player, unit), "-", "-", "-", "-");
}
