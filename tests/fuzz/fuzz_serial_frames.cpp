// The audio processor's serial frames built from values off the wire: the argument text of a
// controller's command converted as the commands do, and any int besides. Every frame keeps its
// 8-byte form whatever the value.
#include "FuzzSupport.h"

#include "data/ProcessorFrames.h"
#include "remote/CommandArguments.h"

#include <cstring>

namespace {

void CheckFrame(const QByteArray& frame, char command, char subByte)
{
    FUZZ_CHECK(frame.size() == 8);
    FUZZ_CHECK(frame.startsWith(QByteArray("{}\x01", 3)));
    FUZZ_CHECK(frame[3] == command && frame[4] == subByte);
    FUZZ_CHECK(frame.endsWith("}{"));
}

void CheckValue(int value)
{
    const QByteArray mic = ProcessorFrames::MicFrame(value);
    CheckFrame(mic, '5', 0x00);
    FUZZ_CHECK(quint8(mic[5]) == quint8(value & 0xFF));
    const QByteArray effect = ProcessorFrames::EffectFrame(value);
    CheckFrame(effect, '3', 0x01);
    FUZZ_CHECK(quint8(effect[5]) == (value >= 1 && value <= 5 ? value - 1 : 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= sizeof(int)) {
        int raw;
        std::memcpy(&raw, data, sizeof raw);
        CheckValue(raw);
    }
    if (const std::optional<int> value = DecimalInteger(InputUtf8(data, size)))
        CheckValue(*value);
    return 0;
}
