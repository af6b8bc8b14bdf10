/*
 * Builds the service's parts from the settings, joins them by reference and takes them down again.
 * Each part is given references to parts made before it, so the order of construction is fixed and
 * the destructor runs it backwards. Requests enter through the HTTP servers and reach the APIs and
 * feeds through the routes; those work on the venue, the database, the guests' passes and the
 * logins. Setting problems, unreadable files and unusable keys raise a Failure before the servers
 * are made.
 */
#include "roomweb/RoomwebService.h"

#include "roomweb/ActionLog.h"
#include "roomweb/ApiRoutes.h"
#include "roomweb/CashierLogins.h"
#include "roomweb/ConsoleApi.h"
#include "roomweb/GuestAccess.h"
#include "roomweb/GuestApi.h"
#include "roomweb/LiveFeeds.h"
#include "roomweb/RoomHost.h"
#include "roomweb/Venue.h"
#include "roomweb/VenueDatabase.h"
#include "roomweb/WebFronts.h"
#include "shared/Failure.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace {

// The main thread's calls: queueing, sessions, the rooms' records. The guests' searches have
// sessions of their own, [Database] SearchSessions, shared by the HTTP servers' threads.
constexpr int kDatabaseSessions = 8;

// The rule is captured by value, so the finder that Venue keeps does not depend on the settings
// object living on.
Venue::HostFinder HostFinderOf(const WebSettings& settings)
{
    const RoomHostRule rule = RoomHostRuleOf(settings);
    return [rule](const RoomRecord& room, QString* why) {
        return RoomHostFor(rule, room.id, room.computer, why);
    };
}

// The three parts go into the message in a single arg() call, so a "%1" inside a path is not
// replaced a second time.
QByteArray ReadFile(const QString& path, const char* what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot read the %1 %2: %3")
                          .arg(QLatin1String(what), path, file.errorString()));
    return file.readAll();
}

} // namespace

RoomwebService::RoomwebService(const WebSettings& settings, QObject* parent)
    : QObject(parent)
{
    // Before anything is made. When a later step throws, the destructor does not run, but the
    // members made so far are destroyed in reverse order of declaration, which is why the header
    // declares them in the order of construction.
    if (!settings.problems.isEmpty())
        throw Failure(settings.problems.join(u"; "));
    // The destructor does not reset the log explicitly: declared first, it is destroyed last,
    // after the ConsoleApi that refers to it.
    log_ = std::make_unique<ActionLog>(settings.actionLog);
    // enough sessions that a room full of guests typing at once does not queue behind a few
    database_ =
        std::make_unique<VenueDatabase>(CatalogueConnectionString(settings), kDatabaseSessions);
    // Only these two intervals come from the settings; the others keep what VenueTiming starts
    // with.
    VenueTiming timing;
    timing.viewedPollMs = settings.viewedPollMs;
    timing.boardPollMs = settings.boardPollMs;
    venue_ =
        std::make_unique<Venue>(*database_, settings.commandKey, HostFinderOf(settings), timing);
    guests_ = std::make_unique<GuestAccess>(*database_);
    logins_ = std::make_unique<CashierLogins>(settings.cashiers);
    guestApi_ = std::make_unique<GuestApi>(*venue_, *guests_, *database_);
    consoleApi_ = std::make_unique<ConsoleApi>(*venue_, *database_, *logins_, *log_);
    feeds_ = std::make_unique<LiveFeeds>(*venue_, *guests_, *logins_);
    routes_ = std::make_unique<ApiRoutes>(*guestApi_, *consoleApi_, *feeds_);
    WebFronts::Setup fronts;
    fronts.threads = HttpThreadsOf(settings);
    fronts.connectionString = CatalogueConnectionString(settings);
    fronts.searchSessions = settings.searchSessions;
    // Without a certificate `fronts.tls` is left as it is and no key file is read.
    if (!settings.certificateFile.isEmpty()) {
        const QSslCertificate certificate(ReadFile(settings.certificateFile, "certificate"),
                                          QSsl::Pem);
        // The key's algorithm is not known beforehand, so the same PEM is read as RSA and as EC;
        // the one that is not null is used below.
        const QSslKey key(ReadFile(settings.keyFile, "key"), QSsl::Rsa, QSsl::Pem);
        const QSslKey ecKey(ReadFile(settings.keyFile, "key"), QSsl::Ec, QSsl::Pem);
        if (certificate.isNull())
            throw Failure(QStringLiteral("The certificate %1 is no PEM certificate")
                              .arg(settings.certificateFile));
        if (key.isNull() && ecKey.isNull())
            throw Failure(QStringLiteral("The key %1 is no PEM private key").arg(settings.keyFile));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(key.isNull() ? ecKey : key);
        fronts.tls = tls;
    }
    servers_ = std::make_unique<WebFronts>(*routes_, guests_->Live(), fronts);
    // Port() reports what Listen returned, not the configured number.
    port_ = servers_->Listen(QHostAddress(settings.listen), quint16(settings.port));
    // Last, so that a port that cannot be taken raises its Failure before the venue starts its
    // timers and asks for the rooms.
    venue_->Start();
}

RoomwebService::~RoomwebService()
{
    // the servers first, so that no request reaches the parts below while they end
    servers_.reset();
    routes_.reset();
    feeds_.reset();
    consoleApi_.reset();
    guestApi_.reset();
    logins_.reset();
    guests_.reset();
    venue_.reset();
    database_.reset();
}
