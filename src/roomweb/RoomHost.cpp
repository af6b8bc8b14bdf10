#include "roomweb/RoomHost.h"

RoomHostRule RoomHostRuleOf(const WebSettings& settings)
{
    return RoomHostRule{settings.hostFrom, settings.roomHosts};
}

std::optional<QString> RoomHostFor(const RoomHostRule& rule, int idroom,
                                   const QString& computerName, QString* why)
{
    const QString entry = rule.hosts.value(idroom).trimmed();
    if (!entry.isEmpty())
        return entry;
    const QString name = computerName.trimmed();
    if (rule.from == HostFrom::ComputerName && !name.isEmpty())
        return name;
    if (why)
        *why = kNoHostForRoom;
    return std::nullopt;
}
