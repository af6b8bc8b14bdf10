#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// The named values of a message's data block. Names are compared exactly (case matters); writing
// a name that exists replaces its value, so a name occurs at most once.
class MessageData {
public:
    enum class Kind : quint8 { Text = 1, Integer = 2, Bytes = 3 };
    struct Value {
        QString Name;
        Kind ValueKind = Kind::Text;
        QString Text;
        qint64 Integer = 0;
        QByteArray Bytes;
    };

    void WriteText(const QString& name, const QString& value);
    void WriteInteger(const QString& name, qint64 value);
    void WriteBytes(const QString& name, const QByteArray& value);

    // A text value as written; a byte value read as 8-bit (Latin-1) text; an integer in decimal.
    QString ReadText(const QString& name, const QString& fallback = QString()) const;
    qint64 ReadInteger(const QString& name, qint64 fallback = 0) const;
    QByteArray ReadBytes(const QString& name) const;

    bool Exists(const QString& name) const { return Find(name) != nullptr; }
    bool IsEmpty() const { return values_.empty(); }
    int Count() const { return int(values_.size()); }
    const std::vector<Value>& Values() const { return values_; }
    void Clear() { values_.clear(); }

    // The plain (unfiltered) layout of the values, described in docs/protocol.md. Parse raises a
    // Failure for bytes that are not exactly one such layout.
    QByteArray Serialize() const;
    static MessageData Parse(const QByteArray& plain);

private:
    const Value* Find(const QString& name) const;
    Value& Slot(const QString& name);

    std::vector<Value> values_;
};

// One request or response: the ID text and the named values.
struct Message {
    QString ID;
    MessageData Data;
};
