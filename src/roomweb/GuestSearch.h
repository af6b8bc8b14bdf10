#pragma once

#include "roomweb/HttpReply.h"
#include "roomweb/WebRequest.h"

class VenueDatabase;

// A guest's search of the catalogue as the guest types: the query's fields checked, the
// catalogue's search procedure called, the songs answered. It serves on the thread that owns
// `database` (an HTTP server's or the main thread), where the database's outcome comes back.
class GuestSearch {
public:
    explicit GuestSearch(VenueDatabase& database);

    void Handle(const WebRequest& request, const Reply& reply);

private:
    VenueDatabase& database_;
};
