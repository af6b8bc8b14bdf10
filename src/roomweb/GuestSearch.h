#pragma once

#include "roomweb/HttpReply.h"
#include "roomweb/WebRequest.h"

class VenueDatabase;

// A guest's search of the catalogue as the guest types: the query's fields checked, the
// catalogue's search procedure called, the songs answered. The database's outcome comes back to
// the thread of `context` (an HTTP server's thread, or the main thread), which must outlive
// `database`; null: the database's own thread.
class GuestSearch {
public:
    explicit GuestSearch(VenueDatabase& database, QObject* context = nullptr);

    void Handle(const WebRequest& request, const Reply& reply);

private:
    VenueDatabase& database_;
    QObject* context_;
};
