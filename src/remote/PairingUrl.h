#pragma once

#include <QString>

// The address a room's QR symbol carries when [Linux] PairingUrl is set: the pattern with every
// "{channel}" and "{code}" replaced by the room's channel and pairing code, each percent-encoded
// so that a channel holding "&", "/", "#" or a blank stays one value of the address. The result
// holds the pairing code: it is shown (in the symbol and the diagnostic strip), never logged.
QString PairingUrlText(const QString& pattern, const QString& channel, const QString& code);

// What a guest's phone makes of a pattern, for roomplayer --check.
enum class PairingUrlFault {
    None,
    NotWebAddress, // not an http:// or https:// address with a host: the scan opens no page
    NoCode,        // no "{code}": the page opens, but the guest must type the code
};
PairingUrlFault CheckPairingUrlPattern(const QString& pattern);
