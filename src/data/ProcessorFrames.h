#pragma once

#include <QByteArray>

// The frames of the audio processor on a serial line. Every frame is 8 bytes: "{}", 0x01, the
// command byte, a sub-byte, the value, "}{". The values come from controllers' commands, so
// each builder takes any int and keeps the frame's form.
namespace ProcessorFrames {

// Command '5': the microphone level, its low 8 bits.
QByteArray MicFrame(int level);
// Command '3': presets 1 to 5 go out as 0 to 4; any other number selects the first preset.
QByteArray EffectFrame(int preset);

} // namespace ProcessorFrames
