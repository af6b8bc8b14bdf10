#pragma once

#include <QString>
#include <optional>

// The answers of a room's player that roomweb reads, parsed strictly: each field a decimal
// integer of 32 bits ('-' before a negative one, no blanks, no '+'), the fields exactly as
// many as the answer has, nothing after the last, and every value within what a room can
// report. Anything else is no such answer: a room is outside input like any other.

// "11#song;length;position;mic", the answer to the status poll "38#".
struct StatusAnswer {
    int songId = 0; // 0: none
    int length = 0; // whole seconds; 1000 before the first song
    int position = 0;
    int mic = 0;
    bool operator==(const StatusAnswer&) const = default;
};
std::optional<StatusAnswer> ParseStatusAnswer(const QString& answer);

// "1#volume;mic;flag", the answer to "GO#".
struct ActivationAnswer {
    int volume = 0;
    int mic = 0;
    // Flag 1: the promo screen did not show, so the room kept its microphone level; flag 0: it
    // set the default level.
    bool micKept = false;
    bool operator==(const ActivationAnswer&) const = default;
};
std::optional<ActivationAnswer> ParseActivationAnswer(const QString& answer);

// "7#position#length", after a jump.
struct PositionAnswer {
    int position = 0;
    int length = 0;
    bool operator==(const PositionAnswer&) const = default;
};
std::optional<PositionAnswer> ParsePositionAnswer(const QString& answer);

std::optional<int> ParseKeyAnswer(const QString& answer);     // "3#k", after a key or tempo step
std::optional<int> ParseVolumeAnswer(const QString& answer);  // "9#v", 0 to 100
std::optional<int> ParseMicAnswer(const QString& answer);     // "10#m"
std::optional<int> ParsePlayingAnswer(const QString& answer); // "4#id", a song or entry id

bool IsPausedAnswer(const QString& answer); // "0#": paused, or the promo screen shows
bool IsDoneAnswer(const QString& answer);   // "99#"
