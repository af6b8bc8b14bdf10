/*
 * Turns messages into the bytes of a frame and back. Encode builds a whole frame, putting the ID
 * and the filtered data block each behind its own length, while the decoders take single parts
 * that the caller has already cut from the stream. Nothing here keeps state or checks the range of
 * a length; that falls to the caller.
 */
#include "wire/MessageFrame.h"

#include <QtEndian>

namespace MessageFrame {

QByteArray EncodeLength(qint64 length)
{
    const qint64 wire = qToBigEndian(length);
    return QByteArray(reinterpret_cast<const char*>(&wire), kLengthBytes);
}

qint64 DecodeLength(const QByteArray& eightBytes)
{
    // Reads eight bytes whatever the array's size, so the caller must pass a complete length
    // field.
    return qFromBigEndian<qint64>(eightBytes.constData());
}

QByteArray EncodeId(const QString& id)
{
    QByteArray bytes(id.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < id.size(); ++i)
        qToLittleEndian<quint16>(id.at(i).unicode(), bytes.data() + 2 * i);
    return bytes;
}

std::optional<QString> DecodeId(const QByteArray& bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString id(bytes.size() / 2, Qt::Uninitialized);
    QChar* units = id.data();
    bool expectLow = false;
    for (qsizetype i = 0; i < id.size(); ++i) {
        const QChar unit(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
        // A low surrogate must follow a high one and nothing else may: D83D DE00 passes, DE00
        // alone or D83D 0041 fails here.
        if (unit.isLowSurrogate() != expectLow)
            return std::nullopt;
        expectLow = unit.isHighSurrogate();
        units[i] = unit;
    }
    if (expectLow)
        return std::nullopt;
    return id;
}

QByteArray EncodeDataBlock(const MessageData& data, const DataBlockFilters& filters)
{
    return data.IsEmpty() ? QByteArray() : filters.Encode(data.Serialize());
}

MessageData DecodeDataBlock(const QByteArray& block, const DataBlockFilters& filters)
{
    if (block.isEmpty())
        return MessageData();
    return MessageData::Parse(filters.Decode(block, kMaxFrameBytes));
}

QByteArray Encode(const Message& message, const DataBlockFilters& filters)
{
    const QByteArray id = EncodeId(message.ID);
    const QByteArray data = EncodeDataBlock(message.Data, filters);
    return EncodeLength(id.size()) + id + EncodeLength(data.size()) + data;
}

QByteArray ErrorAnswer()
{
    return EncodeLength(kErrorAnswer);
}

} // namespace MessageFrame
