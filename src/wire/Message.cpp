/*
 * Keeps named values in the order they were first written and converts them to and from bytes. The
 * layout is a 32-bit count, then for each value a 16-bit name length, the name in UTF-8, a kind
 * byte and the content, with all numbers big-endian. Writing goes through Slot and reading through
 * Find, both plain searches of the vector. Parse stores what it reads with the same Write methods,
 * so a name repeated in the bytes keeps its last value.
 */
#include "wire/Message.h"

#include "shared/Failure.h"

#include <QStringDecoder>
#include <QtEndian>
#include <limits>

namespace {

void AppendBigEndian16(QByteArray& out, quint16 value)
{
    // After the conversion the bytes lie in memory in sending order on any machine: 258 is
    // appended as 1, 2.
    const quint16 wire = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&wire), sizeof wire);
}

void AppendBigEndian32(QByteArray& out, quint32 value)
{
    const quint32 wire = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&wire), sizeof wire);
}

void AppendBigEndian64(QByteArray& out, qint64 value)
{
    const qint64 wire = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&wire), sizeof wire);
}

void AppendSized32(QByteArray& out, const QByteArray& bytes)
{
    AppendBigEndian32(out, quint32(bytes.size()));
    out.append(bytes);
}

// Reads the plain layout front to back; every step checks that the bytes it takes are there.
class PlainReader {
public:
    explicit PlainReader(const QByteArray& bytes)
        : bytes_(bytes)
    {
    }

    bool AtEnd() const { return position_ == bytes_.size(); }

    QByteArray Take(qint64 count)
    {
        // Compares with what is left instead of adding to position_, so a large count cannot
        // overflow. At position 6 of 10 bytes a count of 4 passes and 5 raises.
        if (count < 0 || count > bytes_.size() - position_)
            throw Failure(QStringLiteral("The data block ends inside a value"));
        const QByteArray taken = bytes_.mid(position_, count);
        position_ += count;
        return taken;
    }

    template <typename T> T TakeBigEndian()
    {
        const QByteArray raw = Take(sizeof(T));
        return qFromBigEndian<T>(raw.constData());
    }

    QString TakeUtf8(qint64 count)
    {
        const QByteArray raw = Take(count);
        // Stateless makes a character cut off at the end an error; otherwise the decoder would
        // hold it back for more input.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Storing into a QString is what runs the decoding, so hasError has an answer only after
        // this line.
        QString text = decoder(raw);
        if (decoder.hasError())
            throw Failure(QStringLiteral("The data block holds a text that is not UTF-8"));
        return text;
    }

private:
    // Only a reference: the bytes must outlive the reader.
    const QByteArray& bytes_;
    qint64 position_ = 0;
};

} // namespace

void MessageData::WriteText(const QString& name, const QString& value)
{
    // Slot hands back a value reset to its defaults, so only the kind and the matching field need
    // setting.
    Value& slot = Slot(name);
    slot.ValueKind = Kind::Text;
    slot.Text = value;
}

void MessageData::WriteInteger(const QString& name, qint64 value)
{
    Value& slot = Slot(name);
    slot.ValueKind = Kind::Integer;
    slot.Integer = value;
}

void MessageData::WriteBytes(const QString& name, const QByteArray& value)
{
    Value& slot = Slot(name);
    slot.ValueKind = Kind::Bytes;
    slot.Bytes = value;
}

QString MessageData::ReadText(const QString& name, const QString& fallback) const
{
    const Value* value = Find(name);
    if (!value)
        return fallback;
    switch (value->ValueKind) {
    case Kind::Text:
        return value->Text;
    case Kind::Integer:
        return QString::number(value->Integer);
    case Kind::Bytes:
        return QString::fromLatin1(value->Bytes);
    }
    return fallback;
}

// Does not convert: a text "5" gives the fallback, whereas ReadText does turn an integer into
// text.
qint64 MessageData::ReadInteger(const QString& name, qint64 fallback) const
{
    const Value* value = Find(name);
    return value && value->ValueKind == Kind::Integer ? value->Integer : fallback;
}

// A missing name, a value of another kind and an empty byte value all give an empty result.
QByteArray MessageData::ReadBytes(const QString& name) const
{
    const Value* value = Find(name);
    return value && value->ValueKind == Kind::Bytes ? value->Bytes : QByteArray();
}

// The pointer leads into values_ and may dangle once a new name is added or the values are
// cleared.
const MessageData::Value* MessageData::Find(const QString& name) const
{
    for (const Value& value : values_)
        if (value.Name == name)
            return &value;
    return nullptr;
}

// Finds the value to overwrite or adds one. The reference holds only until the next new name,
// which may move the vector's contents.
MessageData::Value& MessageData::Slot(const QString& name)
{
    Value fresh;
    fresh.Name = name;
    for (Value& value : values_)
        if (value.Name == name) {
            // Replacing the whole value drops the content of its former kind, while its place in
            // the order stays.
            value = fresh;
            return value;
        }
    values_.push_back(fresh);
    return values_.back();
}

// An integer 5 named "A" gives 16 bytes: 4 for the count, 2 for the name length, 1 for the name, 1
// for the kind and 8 for the number.
QByteArray MessageData::Serialize() const
{
    QByteArray out;
    AppendBigEndian32(out, quint32(values_.size()));
    for (const Value& value : values_) {
        const QByteArray name = value.Name.toUtf8();
        // Counted in UTF-8 bytes, not characters: 40000 times "é" is 80000 bytes and is refused.
        // The cast below would cut such a length and put the reader out of step.
        if (name.size() > std::numeric_limits<quint16>::max())
            throw Failure(QStringLiteral("A value name is longer than 65535 bytes"));
        AppendBigEndian16(out, quint16(name.size()));
        out.append(name);
        // The enum's numbers are themselves the bytes sent, so changing one changes the format.
        out.append(char(value.ValueKind));
        switch (value.ValueKind) {
        case Kind::Text:
            AppendSized32(out, value.Text.toUtf8());
            break;
        case Kind::Integer:
            AppendBigEndian64(out, value.Integer);
            break;
        case Kind::Bytes:
            AppendSized32(out, value.Bytes);
            break;
        }
    }
    return out;
}

// Empty input raises a Failure, since even a block without values holds the four bytes of its
// count.
MessageData MessageData::Parse(const QByteArray& plain)
{
    PlainReader reader(plain);
    MessageData data;
    // The count is only trusted as far as the values are really there.
    const quint32 count = reader.TakeBigEndian<quint32>();
    for (quint32 index = 0; index < count; ++index) {
        // The inner call runs first, so the length is taken before the name it measures; the text
        // and byte cases below rely on the same order.
        const QString name = reader.TakeUtf8(reader.TakeBigEndian<quint16>());
        const quint8 kind = reader.TakeBigEndian<quint8>();
        // The enum is based on quint8, so any byte can be cast to it and an unknown one reaches
        // the default case.
        switch (Kind(kind)) {
        case Kind::Text:
            data.WriteText(name, reader.TakeUtf8(reader.TakeBigEndian<quint32>()));
            break;
        case Kind::Integer:
            data.WriteInteger(name, reader.TakeBigEndian<qint64>());
            break;
        case Kind::Bytes:
            data.WriteBytes(name, reader.Take(reader.TakeBigEndian<quint32>()));
            break;
        default:
            throw Failure(
                QStringLiteral("The data block holds a value of unknown kind %1").arg(kind));
        }
    }
    if (!reader.AtEnd())
        throw Failure(QStringLiteral("The data block has bytes after its last value"));
    return data;
}
