#pragma once

// The benchmark programs' output for scripts/bench: one tab-separated line per table row,
//   row <TAB> measure <TAB> n <TAB> player <TAB> anchor <TAB> ratio <TAB> goal <TAB> meets goal
// where n is the number of samples each side's figure rests on. Other output lines are the
// programs' own notes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using Samples = std::vector<double>;

// A p99 taken from fewer samples is little more than their maximum.
constexpr std::size_t kMinSamplesForP99 = 1000;

inline double Median(Samples values)
{
    if (values.empty())
        throw std::invalid_argument("the median of no samples");
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The nearest-rank percentile: the smallest sample that at least `percent` % of the samples do
// not exceed. A p99 asks for kMinSamplesForP99 samples at least.
inline double Percentile(Samples values, double percent)
{
    if (values.empty())
        throw std::invalid_argument("the percentile of no samples");
    if (percent >= 99 && values.size() < kMinSamplesForP99)
        throw std::invalid_argument("a p99 of " + std::to_string(values.size()) +
                                    " samples: at least 1000 are needed");
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(percent / 100.0 * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// A count from the command line: absent or "0" takes the program's default; anything else must
// be a positive whole number.
inline int CountArgument(int argc, char* argv[], int index, int fallback)
{
    if (index >= argc)
        return fallback;
    char* end = nullptr;
    const long value = std::strtol(argv[index], &end, 10);
    if (end == argv[index] || *end != '\0' || value < 0 || value > 100000000)
        throw std::invalid_argument(std::string("not a count: ") + argv[index]);
    return value == 0 ? fallback : int(value);
}

inline std::string Figure(double value, const char* unit)
{
    char text[64];
    const char* format = value >= 100 ? "%.0f %s" : std::abs(value) < 1 ? "%.2f %s" : "%.1f %s";
    std::snprintf(text, sizeof text, format, value, unit);
    return text;
}

inline void PrintLine(const std::string& measure, std::size_t n, const std::string& player,
                      const std::string& anchor, const std::string& ratio, const std::string& goal,
                      const std::string& meets)
{
    std::printf("row\t%s\t%zu\t%s\t%s\t%s\t%s\t%s\n", measure.c_str(), n, player.c_str(),
                anchor.c_str(), ratio.c_str(), goal.c_str(), meets.c_str());
    std::fflush(stdout);
}

// The player's figure over its anchor's, as a row shows it (0 without an anchor's figure).
inline std::string RatioText(double player, double anchor)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", anchor > 0 ? player / anchor : 0);
    return text;
}

// A measure against its anchor whose goal is a ratio of at most maxRatio.
inline void PrintRow(const std::string& measure, std::size_t n, double player, double anchor,
                     const char* unit, double maxRatio)
{
    const double ratio = anchor > 0 ? player / anchor : 0;
    const std::string ratioText = RatioText(player, anchor);
    char goal[32];
    std::snprintf(goal, sizeof goal, "ratio <= %.1f", maxRatio);
    PrintLine(measure, n, Figure(player, unit), Figure(anchor, unit), ratioText, goal,
              anchor > 0 && ratio <= maxRatio ? "yes" : "no");
}

// A measure with an absolute goal (player at most limit).
inline void PrintLimitRow(const std::string& measure, std::size_t n, double player,
                          const std::string& anchor, const char* unit, double limit)
{
    PrintLine(measure, n, Figure(player, unit), anchor, "-", "<= " + Figure(limit, unit),
              player <= limit ? "yes" : "no");
}

// A part of a measure, or a figure reported without a goal.
inline void PrintPart(const std::string& measure, std::size_t n, double player, const char* unit,
                      const std::string& anchor = "-")
{
    PrintLine(measure, n, Figure(player, unit), anchor, "-", "-", "-");
}
