/*
 * Packs a command and its value into one fixed-length frame, laid out by Frame.
 */
#include "data/ProcessorFrames.h"

namespace ProcessorFrames {

namespace {

QByteArray Frame(char command, char subByte, char value)
{
    const char bytes[] = {'{', '}', 0x01, command, subByte, value, '}', '{'};
    // The explicit size keeps zero bytes, which would otherwise end the string.
    return QByteArray(bytes, sizeof bytes);
}

} // namespace

QByteArray MicFrame(int level)
{
    return Frame('5', 0x00, char(level & 0xFF));
}

QByteArray EffectFrame(int preset)
{
    return Frame('3', 0x01, char(preset >= 1 && preset <= 5 ? preset - 1 : 0));
}

} // namespace ProcessorFrames
