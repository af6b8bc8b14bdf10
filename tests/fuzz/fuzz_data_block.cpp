// The data block's filters and the named-values reader. The first byte picks what the rest is:
//   0  a data block as a peer sends it (nonce and cipher text), decoded with the room's real key
//   1  a zlib stream, enciphered here with the real key so that the inflater sees these bytes
//   2  plain named values, read directly
//   3  plain bytes that the room encodes; they must decode back unchanged
// Whatever decodes to values must serialize back to values that read the same.
#include "FuzzSupport.h"

#include "shared/Failure.h"
#include "wire/DataBlockFilters.h"
#include "wire/Message.h"
#include "wire/MessageFrame.h"

#include <QtEndian>

namespace {

const QString kKeyText = QStringLiteral("ZvRoomCtl2026");

const DataBlockFilters& RoomFilters()
{
    static const DataBlockFilters filters(kKeyText);
    return filters;
}

// Chosen zlib bytes enciphered with the room's key, so that the inflater sees these bytes.
QByteArray Enciphered(const QByteArray& zlibStream)
{
    static const XteaKey key = XteaKeyFromText(kKeyText);
    constexpr quint64 nonce = 0x0001020304050607;
    QByteArray cipher = zlibStream;
    XteaCtrApply(key, nonce, cipher);
    const quint64 wireNonce = qToBigEndian(nonce);
    return QByteArray(reinterpret_cast<const char*>(&wireNonce), sizeof wireNonce) + cipher;
}

void CheckValuesReadBack(const MessageData& values)
{
    const QByteArray plain = values.Serialize();
    FUZZ_CHECK(MessageData::Parse(plain).Serialize() == plain);
}

void DecodeBlock(const QByteArray& block)
{
    try {
        const QByteArray plain = RoomFilters().Decode(block, MessageFrame::kMaxFrameBytes);
        FUZZ_CHECK(plain.size() <= MessageFrame::kMaxFrameBytes);
        CheckValuesReadBack(MessageData::Parse(plain));
    } catch (const Failure&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest = InputBytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        DecodeBlock(rest);
        break;
    case 1:
        DecodeBlock(Enciphered(rest));
        break;
    case 2:
        try {
            CheckValuesReadBack(MessageData::Parse(rest));
        } catch (const Failure&) {
        }
        break;
    case 3:
        FUZZ_CHECK(RoomFilters().Decode(RoomFilters().Encode(rest), MessageFrame::kMaxFrameBytes) ==
                   rest);
        break;
    }
    return 0;
}
