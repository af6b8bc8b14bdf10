// The web controller's request paths against their anchors, measured side by side in one run:
//
//   roomweb_bench search WEB_PORT TOKENS_FILE REQUESTS ROUNDS OPTION_FILE DB_PORT DATABASE LABEL
//     every guest pass of TOKENS_FILE (one a line) is a phone searching as its guest types, all
//     at once, each on its own kept connection: GET /api/guest/search for "L", "LA", ... "LAGU n".
//     The anchor: as many clients at once, each on an open Connector/C connection, CALL the
//     same CariJudulArtis with the pattern roomweb makes of the same text. ROUNDS times
//     REQUESTS per client each way, the two ways alternating.
//   roomweb_bench vocal WEB_PORT TOKENS_FILE ROOM_PORT KEY_FILE COUNT
//     for the guest of the first pass in TOKENS_FILE and that guest's room, the guide vocal
//     switched off and on COUNT times each way, alternating: the guest's tap through roomweb (POST
//     /api/guest/command) and the same "8#"/"7#" by a controller on a kept connection to the room
//     itself, each to the answer.
#include "BenchRows.h"
#include "WebClient.h"
#include "catalogue/SearchPattern.h"
#include "wire/ControllerClient.h"

#include <mysql.h>

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// What guest `client` has typed after `keystroke` keys: a prefix of "LAGU <n>", every guest
// typing other numbers, from its first letter to its last digit and then the next title.
std::string Typed(int client, int keystroke)
{
    int title = client * 7919;
    for (;;) {
        const std::string whole = "LAGU " + std::to_string(1 + title % 99999);
        if (keystroke < int(whole.size()))
            return whole.substr(0, std::size_t(keystroke) + 1);
        keystroke -= int(whole.size());
        title += 104729;
    }
}

// The start line the clients wait at once their connections are open.
class StartLine {
public:
    explicit StartLine(std::latch& latch)
        : latch_(latch)
    {
    }
    ~StartLine()
    {
        if (!arrived_) // a client that failed before it got there holds up no one
            latch_.count_down();
    }
    void Wait()
    {
        arrived_ = true;
        latch_.arrive_and_wait();
    }

private:
    std::latch& latch_;
    bool arrived_ = false;
};

// Runs body(client, start line, samples) on a thread per client, all released at once; their
// samples together.
template <typename Body> Samples AllAtOnce(int clients, Body body)
{
    std::vector<Samples> perClient(static_cast<std::size_t>(clients));
    std::latch ready(clients + 1);
    std::vector<std::thread> threads;
    std::mutex problemLock;
    std::string problem;
    for (int client = 0; client < clients; ++client)
        threads.emplace_back([&, client] {
            try {
                StartLine line(ready);
                body(client, line, perClient[std::size_t(client)]);
            } catch (const std::exception& failure) {
                std::lock_guard lock(problemLock);
                problem = failure.what();
            }
        });
    ready.count_down();
    for (auto& thread : threads)
        thread.join();
    if (!problem.empty())
        throw std::runtime_error(problem);
    Samples all;
    for (const auto& samples : perClient)
        all.insert(all.end(), samples.begin(), samples.end());
    return all;
}

struct SearchSetup {
    int webPort;
    std::vector<std::string> tokens;
    int requests;
    std::string optionFile;
    unsigned dbPort;
    std::string database;
};

Samples WebSearches(const SearchSetup& setup, int round)
{
    return AllAtOnce(int(setup.tokens.size()), [&](int client, StartLine& ready, Samples& out) {
        WebClient web(setup.webPort);
        const std::string auth =
            "Authorization: Guest " + setup.tokens[std::size_t(client)] + "\r\n";
        web.Request("GET", "/api/guest/search?q=L&field=title&count=30", auth); // opens it
        ready.Wait();
        for (int i = 0; i < setup.requests; ++i) {
            std::string query = Typed(client, round * setup.requests + i);
            for (auto& c : query)
                if (c == ' ')
                    c = '+';
            const auto start = Clock::now();
            const auto answer = web.Request(
                "GET", "/api/guest/search?q=" + query + "&field=title&from=0&count=30", auth);
            out.push_back(MsSince(start));
            if (answer.status != 200 || answer.body.find("\"songs\"") == std::string::npos)
                throw std::runtime_error("search answered " + std::to_string(answer.status) + ": " +
                                         answer.body.substr(0, 200));
        }
    });
}

// One anchor client's connection on its own thread, closed however the client ends.
struct AnchorSession {
    AnchorSession()
    {
        mysql_thread_init();
        db = mysql_init(nullptr);
        if (!db)
            throw std::runtime_error("Connector/C: out of memory");
    }
    ~AnchorSession()
    {
        mysql_close(db);
        mysql_thread_end();
    }
    AnchorSession(const AnchorSession&) = delete;
    AnchorSession& operator=(const AnchorSession&) = delete;
    MYSQL* db = nullptr;
};

Samples DatabaseSearches(const SearchSetup& setup, int round)
{
    return AllAtOnce(int(setup.tokens.size()), [&](int client, StartLine& ready, Samples& out) {
        const AnchorSession session;
        MYSQL* db = session.db;
        mysql_optionsv(db, MYSQL_READ_DEFAULT_FILE, setup.optionFile.c_str());
        mysql_optionsv(db, MYSQL_READ_DEFAULT_GROUP, "client");
        if (!mysql_real_connect(db, "127.0.0.1", nullptr, nullptr, setup.database.c_str(),
                                setup.dbPort, nullptr, CLIENT_MULTI_RESULTS))
            throw std::runtime_error(std::string("the anchor's connection: ") + mysql_error(db));
        ready.Wait();
        for (int i = 0; i < setup.requests; ++i) {
            // The pattern roomweb makes of the same text (its blanks become wildcards).
            const QByteArray pattern =
                SearchPattern(QString::fromStdString(Typed(client, round * setup.requests + i)))
                    .toUtf8();
            std::string literal(std::size_t(pattern.size()) * 2 + 1, '\0');
            literal.resize(mysql_real_escape_string(db, literal.data(), pattern.constData(),
                                                    (unsigned long)pattern.size()));
            const std::string call =
                "CALL CariJudulArtis(0, 0, 0, 0, '" + literal + "', NULL, 0, 30)";
            const auto start = Clock::now();
            bool ok = mysql_query(db, call.c_str()) == 0;
            do {
                if (MYSQL_RES* result = mysql_store_result(db)) {
                    while (mysql_fetch_row(result)) {
                    }
                    mysql_free_result(result);
                }
            } while (ok && mysql_next_result(db) == 0);
            out.push_back(MsSince(start));
            if (!ok)
                throw std::runtime_error(std::string("the anchor's call: ") + mysql_error(db));
        }
    });
}

int Search(char* argv[], int argc)
{
    if (argc != 10)
        throw std::invalid_argument("search: wrong arguments");
    SearchSetup setup{
        std::atoi(argv[2]),           Lines(argv[3]), CountArgument(argc, argv, 4, 20), argv[6],
        unsigned(std::atoi(argv[7])), argv[8]};
    const int rounds = CountArgument(argc, argv, 5, 3);
    const std::string label = argv[9];
    if (mysql_library_init(0, nullptr, nullptr) != 0)
        throw std::runtime_error("Connector/C did not start");
    Samples web, anchor;
    for (int round = 0; round < rounds; ++round) {
        const Samples a = DatabaseSearches(setup, round);
        const Samples w = WebSearches(setup, round);
        anchor.insert(anchor.end(), a.begin(), a.end());
        web.insert(web.end(), w.begin(), w.end());
    }
    // One guest alone, as a note: roomweb's own cost per search, without the others' waits.
    SearchSetup alone = setup;
    alone.tokens.resize(1);
    alone.requests = std::max(setup.requests * 5, 50);
    const Samples aloneAnchor = DatabaseSearches(alone, 0), aloneWeb = WebSearches(alone, 0);
    std::printf("search: one guest alone, median through roomweb %.3f ms, the call alone %.3f "
                "ms (%zu each)\n",
                Median(aloneWeb), Median(aloneAnchor), aloneWeb.size());
    for (const auto& [way, samples] :
         {std::pair{"through roomweb", &web}, {"the call alone", &anchor}})
        std::printf("search: %s, p50 %.2f p90 %.2f p95 %.2f p99 %.2f most %.2f ms\n", way,
                    Percentile(*samples, 50), Percentile(*samples, 90), Percentile(*samples, 95),
                    Percentile(*samples, 99), *std::max_element(samples->begin(), samples->end()));
    const std::string measure = "roomweb: search as you type, " + label + ", " +
                                std::to_string(setup.tokens.size()) +
                                " guests at once (anchor: as many connections at once)";
    PrintRow(measure + ", p50", web.size(), Percentile(web, 50), Percentile(anchor, 50), "ms", 1.3);
    PrintRow(measure + ", p99", web.size(), Percentile(web, 99), Percentile(anchor, 99), "ms", 3.0);
    mysql_library_end();
    return 0;
}

int Vocal(char* argv[], int argc)
{
    if (argc != 7)
        throw std::invalid_argument("vocal: wrong arguments");
    const int webPort = std::atoi(argv[2]);
    const std::string auth = "Authorization: Guest " + Lines(argv[3]).at(0) + "\r\n";
    const auto roomPort = quint16(std::atoi(argv[4]));
    QFile keyFile(QString::fromLocal8Bit(argv[5]));
    if (!keyFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the command key file");
    const QString key = QString::fromUtf8(keyFile.readLine()).trimmed();
    const int count = CountArgument(argc, argv, 6, 1000);

    WebClient web(webPort);
    ControllerClient room(key, 3000);
    room.Connect(QStringLiteral("127.0.0.1"), roomPort);
    Samples viaWeb, direct;
    for (int i = 0; i < count; ++i) {
        const bool off = i % 2 == 0;
        auto start = Clock::now();
        const auto answer =
            web.Request("POST", "/api/guest/command", auth,
                        std::string("{\"action\":\"") + (off ? "vocal-off" : "vocal-on") + "\"}");
        viaWeb.push_back(MsSince(start));
        if (answer.status != 200)
            throw std::runtime_error("the command answered " + std::to_string(answer.status) +
                                     ": " + answer.body.substr(0, 200));
        start = Clock::now();
        room.Command(off ? QStringLiteral("8#") : QStringLiteral("7#"));
        direct.push_back(MsSince(start));
    }
    PrintRow("roomweb: a guest's tap on \"vocal\" to the room's answer, p99", viaWeb.size(),
             Percentile(viaWeb, 99), Percentile(direct, 99), "ms", 2.0);
    std::printf("vocal: median through roomweb %.3f ms, directly %.3f ms\n", Median(viaWeb),
                Median(direct));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "search")
            return Search(argv, argc);
        if (mode == "vocal")
            return Vocal(argv, argc);
        std::fprintf(stderr, "usage: roomweb_bench search|vocal ... (see the source's head)\n");
        return 2;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "roomweb_bench: %s\n", failure.what());
        return 1;
    }
}
