#pragma once

#include "roomweb/HttpReply.h"
#include "roomweb/WebRequest.h"

#include <QObject>
#include <QThreadPool>

class ActionLog;
struct CashierLoginOutcome;
class CashierLogins;
struct CashierSession;
class Venue;
class VenueDatabase;

// The cashier's console under /api/console/ (see docs/venue.md): log-in and log-out, the venue
// board, and the actions on one room: open a session, extend it, end it, standby, stop the
// song, a running-text message. A session lives in an HttpOnly, SameSite=Strict cookie; every
// change also carries the session's token in X-Roomweb-Token, which another site's page cannot
// read. Every action is written to the action log with the account, the room and its outcome.
class ConsoleApi : public QObject {
    Q_OBJECT
public:
    ConsoleApi(Venue& venue, VenueDatabase& database, CashierLogins& logins, ActionLog& log,
               QObject* parent = nullptr);
    ~ConsoleApi() override; // waits for the password checks under way

    void Handle(const WebRequest& request, const Reply& reply);

private:
    void Login(const WebRequest& request, const Reply& reply);
    void AnswerLogin(const WebRequest& request, const Reply& reply, const QString& account,
                     const CashierLoginOutcome& outcome);
    void RoomAction(const CashierSession& session, int roomId, const QString& action,
                    const WebRequest& request, const Reply& reply);
    // The action's database step (when it has one) and its command to the room (when it has
    // one), in the given order, then the answer and the log line.
    struct Step;
    void Run(const QString& account, int roomId, const QString& what, std::vector<Step> steps,
             const Reply& reply, QString answer = {});

    Venue& venue_;
    VenueDatabase& database_;
    CashierLogins& logins_;
    ActionLog& log_;
    // A password's check costs some 50 ms: it runs here, so that a burst of log-ins never holds
    // up the pages; two at a time, the rest wait their turn.
    QThreadPool passwordChecks_;
};
