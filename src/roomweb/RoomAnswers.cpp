#include "roomweb/RoomAnswers.h"

#include "roomweb/StrictInteger.h"

#include <QStringList>

namespace {

// The integers after `prefix`, split by `separator`, when there are exactly `count` of them.
std::optional<QList<int>> Fields(const QString& answer, QStringView prefix, char16_t separator,
                                 int count)
{
    if (!answer.startsWith(prefix))
        return std::nullopt;
    const QList<QStringView> pieces = QStringView(answer).mid(prefix.size()).split(separator);
    if (pieces.size() != count)
        return std::nullopt;
    QList<int> values;
    for (const QStringView piece : pieces) {
        const std::optional<int> value = StrictInteger(piece);
        if (!value)
            return std::nullopt;
        values.append(*value);
    }
    return values;
}

std::optional<int> OneField(const QString& answer, QStringView prefix)
{
    const std::optional<QList<int>> values = Fields(answer, prefix, u';', 1);
    return values ? std::optional<int>(values->at(0)) : std::nullopt;
}

std::optional<int> NotNegative(std::optional<int> value)
{
    return value && *value >= 0 ? value : std::nullopt;
}

bool IsVolume(int value)
{
    return value >= 0 && value <= 100;
}

} // namespace

std::optional<StatusAnswer> ParseStatusAnswer(const QString& answer)
{
    const std::optional<QList<int>> values = Fields(answer, u"11#", u';', 4);
    if (!values || values->at(0) < 0 || values->at(1) < 0 || values->at(2) < 0)
        return std::nullopt;
    return StatusAnswer{values->at(0), values->at(1), values->at(2), values->at(3)};
}

std::optional<ActivationAnswer> ParseActivationAnswer(const QString& answer)
{
    const std::optional<QList<int>> values = Fields(answer, u"1#", u';', 3);
    if (!values || !IsVolume(values->at(0)) || (values->at(2) != 0 && values->at(2) != 1))
        return std::nullopt;
    return ActivationAnswer{values->at(0), values->at(1), values->at(2) == 1};
}

std::optional<PositionAnswer> ParsePositionAnswer(const QString& answer)
{
    const std::optional<QList<int>> values = Fields(answer, u"7#", u'#', 2);
    if (!values || values->at(0) < 0 || values->at(1) < 0)
        return std::nullopt;
    return PositionAnswer{values->at(0), values->at(1)};
}

std::optional<int> ParseKeyAnswer(const QString& answer)
{
    return OneField(answer, u"3#");
}

std::optional<int> ParseVolumeAnswer(const QString& answer)
{
    const std::optional<int> volume = OneField(answer, u"9#");
    return volume && IsVolume(*volume) ? volume : std::nullopt;
}

std::optional<int> ParseMicAnswer(const QString& answer)
{
    return OneField(answer, u"10#");
}

std::optional<int> ParsePlayingAnswer(const QString& answer)
{
    return NotNegative(OneField(answer, u"4#"));
}

bool IsPausedAnswer(const QString& answer)
{
    return answer == u"0#";
}

bool IsDoneAnswer(const QString& answer)
{
    return answer == u"99#";
}
