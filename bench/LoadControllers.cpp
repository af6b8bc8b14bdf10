// Many controllers at once against one room: each holds a connection of its own and sends a
// mix of the commands guests use (status, search, volume, pitch and tempo, play, pause and
// resume; some run on the window thread while the request waits, some are posted), waiting a
// think time after each answer. Every answer is checked against what its command answers.
// Prints one line per second (requests sent, answers, wrong answers, requests lost, latency
// percentiles in milliseconds) and a summary with the answer rates of the first and the last
// minute.
//
//   load_controllers [--key TEXT | --settings PATH/setting.ini] [--think MS] HOST PORT
//                    CONTROLLERS SECONDS
//
// A wrong answer is one that the command does not give (the -1 refusal included); a lost
// request is one without any answer (the connection failed or the time-out of 10 s passed);
// the controller then connects again.
#include "data/Tfmodule.h"
#include "wire/ControllerClient.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One command of the mix: how often it is picked (per thousand), its text, and the answer it must
// give. Songs start seldom (1.5%: 37# and most 1#), as each start holds the window thread for
// the player's fixed wait of 100 ms and more; the mix stays below what the window thread can
// serve, so that a slowing room shows in the answers per second.
struct CommandKind {
    int weight;
    QString (*text)(std::mt19937& random);
    QRegularExpression answer;
};

int SongId(std::mt19937& random)
{
    return std::uniform_int_distribution(1, 36)(random); // the demo catalogue's songs
}

const std::vector<CommandKind>& CommandMix()
{
    static const std::vector<CommandKind> mix = {
        // status: current song; progress maximum; progress position; microphone level
        {520, [](std::mt19937&) { return QStringLiteral("38#"); },
         QRegularExpression(QStringLiteral("^11#-?\\d+;-?\\d+;-?\\d+;-?\\d+$"))},
        {150,
         [](std::mt19937& random) {
             static const char* const words[] = {"cinta", "rindu", "night", "a", "kopi", "zz"};
             return QStringLiteral("0#") + QString::fromLatin1(words[random() % 6]);
         },
         QRegularExpression(QStringLiteral("^99#$"))},
        {120,
         [](std::mt19937& random) {
             return QStringLiteral("27#%1").arg(std::uniform_int_distribution(0, 100)(random));
         },
         QRegularExpression(QStringLiteral("^9#(\\d|[1-9]\\d|100)$"))},
        // pitch down and up, tempo down and up: all answer the pitch step
        {180,
         [](std::mt19937& random) {
             static const char* const codes[] = {"11#", "13#", "14#", "16#"};
             return QString::fromLatin1(codes[random() % 4]);
         },
         QRegularExpression(QStringLiteral("^3#-?\\d+$"))},
        {5, [](std::mt19937& random) { return QStringLiteral("37#%1").arg(SongId(random)); },
         QRegularExpression(QStringLiteral("^4#\\d+$"))},
        {15, [](std::mt19937&) { return QStringLiteral("3#"); },
         QRegularExpression(QStringLiteral("^0#$"))},
        // resume when paused (the progress position), else plays the song named
        {10, [](std::mt19937& random) { return QStringLiteral("1#%1").arg(SongId(random)); },
         QRegularExpression(QStringLiteral("^(8#-?\\d+|4#\\d+)$"))},
    };
    return mix;
}

// What happened in one second of the run, by the second in which each request ended.
struct Second {
    long sent = 0;
    long answered = 0;
    long wrong = 0;
    long lost = 0;
    std::vector<float> latencyMs;
};

class Tally {
public:
    explicit Tally(int seconds)
        : seconds_(size_t(seconds) + 1)
    {
    }

    void Sent(int second)
    {
        std::lock_guard guard(lock_);
        At(second).sent++;
    }

    void Ended(int second, bool answered, bool wrong, float latencyMs)
    {
        std::lock_guard guard(lock_);
        Second& s = At(second);
        if (!answered) {
            s.lost++;
            return;
        }
        s.answered++;
        s.wrong += wrong;
        s.latencyMs.push_back(latencyMs);
    }

    std::vector<Second> Take()
    {
        std::lock_guard guard(lock_);
        return seconds_;
    }

private:
    Second& At(int second) { return seconds_[std::min(size_t(second), seconds_.size() - 1)]; }

    std::mutex lock_;
    std::vector<Second> seconds_;
};

struct Run {
    QString host;
    quint16 port = 0;
    QString key;
    int thinkMs = 1000;
    Clock::time_point start;
    Clock::time_point end;
};

int SecondOf(const Run& run, Clock::time_point moment)
{
    return int(std::chrono::duration_cast<std::chrono::seconds>(moment - run.start).count());
}

void Controller(const Run& run, Tally& tally, unsigned seed, std::atomic<long>& wrongShown)
{
    std::mt19937 random(seed);
    const auto& mix = CommandMix();
    int total = 0;
    for (const auto& kind : mix)
        total += kind.weight;
    ControllerClient client(run.key, 10000);
    // Controllers start spread over the first think time, as guests' tablets would.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % unsigned(run.thinkMs + 1)));
    while (Clock::now() < run.end) {
        int pick = int(random() % unsigned(total));
        const CommandKind* kind = mix.data();
        while (pick >= kind->weight)
            pick -= (kind++)->weight;
        const QString command = kind->text(random);
        const auto sent = Clock::now();
        tally.Sent(SecondOf(run, sent));
        bool answered = true;
        QString answer;
        try {
            if (!client.Connected())
                client.Connect(run.host, run.port);
            answer = client.Command(command);
        } catch (const RequestRefused&) {
            answer = QStringLiteral("-1");
        } catch (const std::exception&) {
            answered = false;
            client.Disconnect();
        }
        const auto ended = Clock::now();
        const bool wrong = answered && !kind->answer.match(answer).hasMatch();
        if (wrong && wrongShown++ < 20)
            std::fprintf(stderr, "wrong answer to %s: '%s'\n", qPrintable(command),
                         qPrintable(answer));
        tally.Ended(SecondOf(run, ended), answered, wrong,
                    std::chrono::duration<float, std::milli>(ended - sent).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(run.thinkMs));
    }
}

float Percentile(std::vector<float>& sorted, int percent)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, sorted.size() * size_t(percent) / 100)];
}

double MeanAnswers(const std::vector<Second>& seconds, int from, int to)
{
    long answers = 0;
    for (int s = from; s < to; ++s)
        answers += seconds[size_t(s)].answered;
    return to > from ? double(answers) / (to - from) : 0;
}

void Report(std::vector<Second> seconds, int runSeconds)
{
    std::printf("%6s %7s %8s %6s %5s %8s %8s %8s %8s\n", "second", "sent", "answered", "wrong",
                "lost", "p50_ms", "p90_ms", "p99_ms", "max_ms");
    Second total;
    for (size_t s = 0; s < seconds.size(); ++s) {
        Second& second = seconds[s];
        auto& latency = second.latencyMs;
        std::sort(latency.begin(), latency.end());
        std::printf("%6zu %7ld %8ld %6ld %5ld %8.1f %8.1f %8.1f %8.1f\n", s, second.sent,
                    second.answered, second.wrong, second.lost, Percentile(latency, 50),
                    Percentile(latency, 90), Percentile(latency, 99),
                    latency.empty() ? 0.0f : latency.back());
        total.sent += second.sent;
        total.answered += second.answered;
        total.wrong += second.wrong;
        total.lost += second.lost;
        total.latencyMs.insert(total.latencyMs.end(), latency.begin(), latency.end());
    }
    std::sort(total.latencyMs.begin(), total.latencyMs.end());
    // The first and the last minute of the run (halves of shorter runs); the first second
    // holds the connections' start and the last second the controllers' end.
    const int span = std::min(60, (runSeconds - 1) / 2);
    const double first = MeanAnswers(seconds, 1, 1 + span);
    const double last = MeanAnswers(seconds, runSeconds - span, runSeconds);
    std::printf("total sent %ld answered %ld wrong %ld lost %ld\n", total.sent, total.answered,
                total.wrong, total.lost);
    std::printf("latency_ms p50 %.1f p90 %.1f p99 %.1f max %.1f\n", Percentile(total.latencyMs, 50),
                Percentile(total.latencyMs, 90), Percentile(total.latencyMs, 99),
                total.latencyMs.empty() ? 0.0f : total.latencyMs.back());
    std::printf("answers_per_second first %.1f last %.1f (over %d s each)\n", first, last, span);
}

int Usage()
{
    std::fprintf(stderr, "usage: load_controllers [--key TEXT | --settings PATH/setting.ini] "
                         "[--think MS] HOST PORT CONTROLLERS SECONDS\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    Run run;
    QString settingsPath;
    while (args.size() >= 2 && args.first().startsWith(QStringLiteral("--"))) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == QStringLiteral("--key"))
            run.key = value;
        else if (option == QStringLiteral("--settings"))
            settingsPath = value;
        else if (option == QStringLiteral("--think"))
            run.thinkMs = value.toInt();
        else
            return Usage();
    }
    bool portOk = false, controllersOk = false, secondsOk = false;
    if (args.size() != 4)
        return Usage();
    run.host = args[0];
    run.port = args[1].toUShort(&portOk);
    const int controllers = args[2].toInt(&controllersOk);
    const int seconds = args[3].toInt(&secondsOk);
    if (!portOk || !controllersOk || !secondsOk || controllers < 1 || seconds < 1 ||
        run.thinkMs < 0)
        return Usage();
    if (run.key.isEmpty())
        run.key =
            Tfmodule(settingsPath.isEmpty() ? QString() : QFileInfo(settingsPath).absolutePath())
                .CommandKey;

    Tally tally(seconds);
    std::atomic<long> wrongShown = 0;
    run.start = Clock::now();
    run.end = run.start + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < controllers; ++c)
        threads.emplace_back(Controller, std::cref(run), std::ref(tally), unsigned(c + 1),
                             std::ref(wrongShown));
    for (auto& thread : threads)
        thread.join();
    Report(tally.Take(), seconds);
    return 0;
}
