#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Reader of the Windows profile format: "[section]" headers and "key=value" lines; sections and
// keys are found regardless of case, blanks around names and values are trimmed, a value in
// matching quotes loses them, lines starting with ';' are comments, and the first occurrence of
// a section or key wins. The text is UTF-16 (little or big endian) when the file starts with
// that byte-order mark, UTF-8 otherwise (a UTF-8 mark is skipped). A missing file reads as
// empty; a file that exists but cannot be read raises a Failure when the reader is created.
class IniFile {
public:
    explicit IniFile(const QString& path);

    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
    // Whether the file gives the key a value (an empty one too), as against leaving it out.
    bool Names(const QString& section, const QString& key) const;
    // The keys the section gives, in lower case and sorted (a section of entries such as
    // "3=host" whose keys are not known beforehand).
    QStringList Keys(const QString& section) const;
    // The integer rule of the settings: "0x1F" (longer than "0x") is hexadecimal, then decimal
    // or "$1F"; a value that does not convert gives the fallback.
    int ReadInteger(const QString& section, const QString& key, int fallback) const;

private:
    QHash<QString, QHash<QString, QString>> sections_; // lower-case names
};

// The integer rule on its own, for values that did not come from a file.
int ParseProfileInteger(const QString& text, int fallback);

// A profile file's bytes as text: UTF-16 after its byte-order mark, UTF-8 otherwise.
QString DecodeProfileText(const QByteArray& bytes);
