// Guests' pages open with live state: one WebSocket on /ws/guest per line of PAGES_FILE
// ("<room id> <guest token>"), all on this one thread, while every room's volume is changed
// through the guest API in turn (each room every CHANGE_EVERY_S seconds). Measures, for every
// change, the time from the request to each of that room's pages receiving the room's state
// with the new volume, and roomweb's processor time and resident memory from /proc over
// SECONDS.
//
//   roomweb_pages_bench WEB_PORT PAGES_FILE WEB_PID SECONDS CHANGE_EVERY_S LABEL
#include "BenchRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A change not seen on a page within this long counts as this long (and misses the goal).
constexpr qint64 kGiveUpMs = 10000;

// One guest's page under test: its socket and the volume change it is waiting to show. The pages
// are held through unique_ptr, so the raw Page pointers that the socket handlers capture stay
// valid while the vector grows.
struct Page {
    int room = 0;
    QByteArray token;
    std::unique_ptr<QWebSocket> socket;
    // Set by the first room message, which is counted towards the start of measuring and not used
    // as a delay.
    bool hasState = false;
    int awaitedVolume = -1; // the volume of the change in flight, -1: none
    qint64 changeSentMs = 0;
};

// roomweb's user and system time so far, in seconds.
double CpuSeconds(qint64 pid)
{
    // The second field of the stat line is the program's name in brackets, which may itself hold
    // blanks or brackets. So the split starts two characters after the last ')', at the state
    // letter. Counted from there, index 11 is the user time and 12 the system time, both in clock
    // ticks: 250 and 50 ticks at 100 a second give 3.0 seconds.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        throw std::runtime_error("roomweb's /proc entry is gone");
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// roomweb's resident memory now, in MiB.
double ResidentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        throw std::runtime_error("roomweb's /proc entry is gone");
    // The line reads like "VmRSS:   20480 kB": the six characters of the label go, the blanks are
    // trimmed, and the first word divided by 1024 gives 20 MiB.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    // A process without a VmRSS line counts as 0, which leaves a maximum taken over the samples as
    // it was.
    return 0;
}

// Runs in three stages on the event loop: Start opens the sockets, the last page's first state
// calls BeginMeasuring, and Finish reports and ends the loop. The handlers share the members
// without locks because they all run on this one thread.
class PagesBench : public QObject {
public:
    PagesBench(int port, const QString& pagesFile, qint64 pid, int seconds, int changeEvery,
               QString label)
        : port_(port)
        , pid_(pid)
        , seconds_(seconds)
        , changeEvery_(changeEvery)
        , label_(std::move(label))
    {
        QFile file(pagesFile);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the pages file");
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(' ');
            // Blank lines, and others without exactly two words, are skipped, so the file may end
            // in a newline.
            if (fields.size() != 2)
                continue;
            auto page = std::make_unique<Page>();
            page->room = fields[0].toInt();
            page->token = fields[1];
            if (!rooms_.count(page->room))
                rooms_[page->room] = page->token; // the guest whose phone changes the volume
            pages_.push_back(std::move(page));
        }
        if (pages_.empty())
            throw std::runtime_error("no pages to open");
        // All times of the run are read from this one clock, so a change's sending and its arrival
        // on a page can be subtracted directly.
        clock_.start();
    }

    // Returns at once; the sockets open and the messages arrive when the caller runs the event
    // loop.
    void Start()
    {
        for (auto& page : pages_) {
            page->socket = std::make_unique<QWebSocket>();
            Page* p = page.get();
            QObject::connect(p->socket.get(), &QWebSocket::textMessageReceived, this,
                             [this, p](const QString& text) { Received(*p, text); });
            QObject::connect(p->socket.get(), &QWebSocket::disconnected, this, [this, p] {
                // Outside the measured time a close is not reported here. A page that closes
                // before its first state leaves the count short, and the 30 second check below
                // ends the run.
                if (running_)
                    Fail("a page's WebSocket closed: " + p->socket->closeReason().toStdString());
            });
            p->socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/guest?token=%2")
                                     .arg(port_)
                                     .arg(QString::fromLatin1(p->token))));
        }
        QTimer::singleShot(30000, this, [this] {
            if (!running_)
                Fail("not every page got the room's state within 30 s");
        });
    }

    int Result() const { return result_; }

private:
    // Ends the run early with exit code 1. Clearing running_ first keeps the closing of the other
    // sockets from reporting further problems.
    void Fail(const std::string& problem)
    {
        std::fprintf(stderr, "roomweb_pages_bench: %s\n", problem.c_str());
        result_ = 1;
        running_ = false;
        QCoreApplication::exit(1);
    }

    // Handles one message of a page. Only messages of type "room" count; the first marks the page
    // as ready, and later ones are compared with the volume the page is waiting for. A state that
    // still carries an older volume leaves the wait open.
    void Received(Page& page, const QString& text)
    {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.value("type").toString() != QLatin1String("room"))
            return;
        if (!page.hasState) {
            page.hasState = true;
            if (++pagesWithState_ == int(pages_.size()))
                BeginMeasuring();
            return;
        }
        // A missing volume is told apart from 0 by isDouble, since toInt would give 0 for both.
        const QJsonValue volume = message.value("room").toObject().value("volume");
        if (volume.isDouble())
            lastVolume_[page.room] = volume.toInt();
        if (page.awaitedVolume >= 0 && volume.isDouble() && volume.toInt() == page.awaitedVolume) {
            delays_.push_back(double(clock_.elapsed() - page.changeSentMs));
            // Cleared so that a repeated state with the same volume does not add a second delay
            // for one change.
            page.awaitedVolume = -1;
        }
    }

    void BeginMeasuring()
    {
        running_ = true;
        // Read after all the pages have their state, so the cost of opening them stays out of the
        // processor time.
        cpuAtStart_ = CpuSeconds(pid_);
        startedMs_ = clock_.elapsed();
        maxMiB_ = ResidentMiB(pid_);
        auto* sampler = new QTimer(this);
        QObject::connect(sampler, &QTimer::timeout, this,
                         [this] { maxMiB_ = std::max(maxMiB_, ResidentMiB(pid_)); });
        // Memory is sampled once a second, besides the readings at the start and in Finish, so a
        // shorter peak between two samples can go unnoticed.
        sampler->start(1000);
        // The rooms' changes spread evenly over each CHANGE_EVERY_S seconds.
        auto* changer = new QTimer(this);
        QObject::connect(changer, &QTimer::timeout, this, [this] { ChangeNextRoom(); });
        // With 40 rooms and a change every 10 seconds a timer tick comes each 250 ms, and a room's
        // turn returns after 40 ticks. The floor of 1 ms keeps the interval from becoming 0 when
        // there are very many rooms.
        changer->start(std::max(1, changeEvery_ * 1000 / int(rooms_.size())));
        QTimer::singleShot(seconds_ * 1000, this, [this] { Finish(); });
    }

    // Changes one room per tick, in the order of the room ids. The new volume is 7 above the last
    // one seen, wrapped into 20 to 79: 67 gives 74, and 74 gives 20 + 121 % 60 = 21. A room with
    // no volume noted yet counts as 0 and gets 67.
    void ChangeNextRoom()
    {
        if (!running_)
            return;
        auto room = rooms_.begin();
        std::advance(room, std::ptrdiff_t(nextRoom_++ % rooms_.size()));
        // Never the volume the room has already: that would change nothing to show.
        const int volume = 20 + (lastVolume_[room->first] - 20 + 7 + 60) % 60;
        // Taken before the request is posted, so the delay covers the request as well as the push
        // to the page. The pages are marked as waiting first, too, so no answer can arrive
        // unawaited.
        const qint64 now = clock_.elapsed();
        for (auto& page : pages_) {
            if (page->room != room->first)
                continue;
            if (page->awaitedVolume >= 0) { // the room's previous change never showed
                delays_.push_back(double(kGiveUpMs));
                ++missed_;
            }
            page->awaitedVolume = volume;
            page->changeSentMs = now;
        }
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/api/guest/command").arg(port_)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Guest " + room->second);
        QNetworkReply* reply = network_.post(
            request, QJsonDocument(QJsonObject{{"action", "volume"}, {"value", volume}})
                         .toJson(QJsonDocument::Compact));
        QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] {
            // A request that got no HTTP answer has no status attribute, which reads as 0 and so
            // counts as refused.
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                ++refused_;
            // The reply belongs to the caller, and it may not be deleted directly inside its own
            // signal.
            reply->deleteLater();
        });
    }

    void Finish()
    {
        // Processor and wall time are read together, before the extra wait below, so that both
        // cover the same span.
        const double cpu = CpuSeconds(pid_) - cpuAtStart_;
        const double wallSeconds = double(clock_.elapsed() - startedMs_) / 1000.0;
        maxMiB_ = std::max(maxMiB_, ResidentMiB(pid_));
        // Stops further changes, while Received goes on noting the delays of those still awaited.
        running_ = false;
        // The changes still in flight get the time the goal allows to show.
        QTimer::singleShot(1500, this, [this, cpu, wallSeconds] {
            for (auto& page : pages_)
                if (page->awaitedVolume >= 0 && clock_.elapsed() - page->changeSentMs > 1500) {
                    // Entered as 10000 ms, so a single page that never showed its change pushes
                    // the worst delay over the 1500 ms limit.
                    delays_.push_back(double(kGiveUpMs));
                    ++missed_;
                }
            Report(cpu, wallSeconds);
            QCoreApplication::exit(result_);
        });
    }

    void Report(double cpu, double wallSeconds)
    {
        const std::string pages = std::to_string(pages_.size()) + " guests' pages open in " +
                                  std::to_string(rooms_.size()) + " rooms, " + label_.toStdString();
        // Three seconds of processor time in a 60 second run are 5 % of one core; work on several
        // cores can add up to more than 100.
        const double share = 100.0 * cpu / wallSeconds;
        PrintLimitRow("roomweb: processor time, " + pages, std::size_t(std::lround(wallSeconds)),
                      share, "-", "% of a core", 10.0);
        PrintLimitRow("roomweb: resident memory (its most), " + pages,
                      std::size_t(std::lround(wallSeconds)), maxMiB_, "-", "MiB", 100.0);
        // With no delays there is no largest element to read, so this case gets a row of its own
        // that fails the goal.
        if (delays_.empty()) {
            PrintLine("roomweb: a room's volume change on every page of the room, " + pages, 0,
                      "none seen", "-", "-", "<= 1500 ms", "no");
        } else {
            const double worst = *std::max_element(delays_.begin(), delays_.end());
            PrintLimitRow("roomweb: a room's volume change on every page of the room (the "
                          "slowest page), " +
                              pages,
                          delays_.size(), worst, "-", "ms", 1500.0);
            std::printf("pages: changes seen %zu, median %.1f ms, missed %d, requests refused "
                        "%d\n",
                        delays_.size(), Median(delays_), missed_, refused_);
        }
        if (refused_ > 0)
            std::printf("pages: %d volume requests were refused\n", refused_);
    }

    int port_;
    qint64 pid_;
    int seconds_, changeEvery_;
    QString label_;
    std::vector<std::unique_ptr<Page>> pages_;
    std::map<int, QByteArray> rooms_;
    std::map<int, int> lastVolume_; // each room's volume, as its pages last showed it
    QNetworkAccessManager network_;
    QElapsedTimer clock_;
    int pagesWithState_ = 0;
    bool running_ = false;
    double cpuAtStart_ = 0, maxMiB_ = 0;
    qint64 startedMs_ = 0;
    std::size_t nextRoom_ = 0;
    Samples delays_;
    int missed_ = 0, refused_ = 0;
    // Set to 1 by Fail alone; missed changes and refused requests show in the printed rows and not
    // in the exit code.
    int result_ = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    // Made before the bench and so destroyed after it: the bench's sockets and timers need the
    // application.
    QCoreApplication app(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: roomweb_pages_bench WEB_PORT PAGES_FILE WEB_PID SECONDS "
                             "CHANGE_EVERY_S LABEL\n");
        return 2;
    }
    try {
        PagesBench bench(std::atoi(argv[1]), QString::fromLocal8Bit(argv[2]), std::atoll(argv[3]),
                         CountArgument(argc, argv, 4, 60), CountArgument(argc, argv, 5, 10),
                         QString::fromLocal8Bit(argv[6]));
        bench.Start();
        const int status = app.exec();
        return status != 0 ? status : bench.Result();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "roomweb_pages_bench: %s\n", failure.what());
        return 1;
    }
}
