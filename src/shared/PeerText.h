#pragma once

#include <QString>

// How a text that a peer sent (a controller's command, an answer that echoes its argument) is
// written to the activity log and the diagnostic lists, so that a peer can neither grow a line
// without bound nor write a line of its own:
// - a text longer than kPeerTextShownChars is cut to its first kPeerTextShownChars characters,
//   followed by "… (N characters)" with the text's whole length N;
// - a backslash is written "\\", CR, LF and TAB "\r", "\n" and "\t", any other control or format
//   character (C0, DEL, C1, the line and paragraph separators, bidirectional marks, a lone
//   surrogate) "\xNN" up to FF and "\u{NNNN}" above. The escapes are ASCII, and a backslash in
//   the written text always begins one.
constexpr int kPeerTextShownChars = 200;

QString PeerText(const QString& text);
// PeerText for a line of its own in the activity log: a leading "*" is written "\x2A", so that a
// peer's line never takes the shape of the player's own lines ("*hh:mm:ss =>").
QString PeerLine(const QString& text);

// The line breaks and control characters of any text escaped as above, backslashes left as they
// are: what keeps every line of the activity log one line, whatever a message carries.
QString OneLine(const QString& text);
