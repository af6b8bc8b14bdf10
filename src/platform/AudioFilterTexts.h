#pragma once

#include <QByteArray>

// The filter texts the media player gives mpv for a song's sound.
//
// A karaoke song carries two audio streams, with and without the guide vocal (a file may hold
// more; the song names its two). Both are decoded together (mpv's lavfi-complex) into one signal
// whose channels hold the first stream, then the second. The audio filters (mpv's af) then
// choose between them and change the key:
//
//   "@vocal": plays first + x * (second - first), x being 0 (the first stream) or 1 (the
//             second). The command "volume" with the argument 0 or 1 moves x there; x glides
//             over about 20 ms, sample by sample, so a switch neither pauses nor clicks, and
//             nothing after the chooser (the key filter, the audio output) restarts.
//   "@pitch": rubberband, the key filter, taking "set-pitch" commands.
//
// mpv builds a filter anew from its text whenever it resets the audio (a seek): the chooser's
// text therefore names the stream it starts with.

// How the key filter works: rubberband's finer engine sounds better on music. It runs on its
// short window: the sound passes through it in about 60 ms instead of 100 (what comes before it,
// the vocal chooser, is heard that much sooner), for half the processor time. The faster engine
// (its older one) takes about as long and a little more processor time.
enum class KeyEngine { Finer, Faster };

namespace AudioFilterTexts {

constexpr const char* ChooserLabel = "vocal";
constexpr const char* ChooserCommand = "volume";
constexpr const char* KeyLabel = "pitch";

// lavfi-complex: two of the file's audio streams (mpv's track ids), each as `channels` (1 or
// 2), side by side, for as long as the longer one lasts.
QByteArray BothStreams(int channels, int firstTrack, int secondTrack);

// One af entry: the chooser over BothStreams(channels), starting on `stream` (0 or 1).
QByteArray Chooser(int channels, int stream);

// One af entry: the key filter at `pitchScale` (1.0 the song's own key).
QByteArray KeyFilter(double pitchScale, KeyEngine engine);

} // namespace AudioFilterTexts
