#pragma once

#include "platform/PageBridge.h"

#include <QString>
#include <functional>

class MediaPlayer;

// The key and tempo of the room's song, stepped through the pitch and tempo page: two counters
// of the steps asked for, each at 5 for the song's own, and the statements each step sends to
// the page. Window thread only.
class KeyTempo {
public:
    // The value of a step that is a button's, not a slider position.
    static constexpr int ButtonAction = 99;
    static constexpr int NormalStep = 5;

    // `log` gets a line for each statement that the page refuses.
    KeyTempo(MediaPlayer* player, std::function<void(const QString& line)> log);

    // The page, out of sight, that runs the statements on `player`.
    PageBridge& Page() { return page_; }
    // Loads the page afresh from its file; script errors raise no dialogs.
    void LoadPage(const QString& file);

    int Pitch() const { return pitch_; }
    int Tempo() const { return tempo_; }
    void Reset(); // both counters back to the song's own

    // A slider position, -5..5 around the song's key, sent as 20 cents a step; other positions
    // are sent too but leave the counter.
    void Slide(int position);
    // One button: 0 counts a key step down without sending one, 1/2/3 lower, restore and raise
    // the key a semitone, 4/5/6 slow, restore and quicken the tempo. False when a limit holds
    // the counter where it is and nothing is sent.
    bool Press(int button);

    // Sends one statement to the page; nothing happens while the page holds no document, and
    // a statement it refuses is logged.
    void Send(const QString& statement);

private:
    PageBridge page_;
    std::function<void(const QString&)> log_;
    int pitch_ = NormalStep;
    int tempo_ = NormalStep;
};
