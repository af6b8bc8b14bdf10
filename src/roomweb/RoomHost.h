#pragma once

#include <QHash>
#include <QString>
#include <optional>

// Where roomweb reaches a room's player, from roomweb.ini's [Rooms] HostFrom and [RoomHosts].
enum class HostFrom {
    ComputerName, // the room record's computer name (namapc), through the venue's name service
    Setting,      // the room's [RoomHosts] entry
};

struct RoomHostRule {
    HostFrom from = HostFrom::ComputerName;
    QHash<int, QString> hosts; // [RoomHosts]: idroom -> host name or address
};

// The text a room without a host shows as its reason.
inline const QString kNoHostForRoom = QStringLiteral("no host for the room");

// The host of room `idroom`: its [RoomHosts] entry in either mode, else with
// HostFrom::ComputerName its computer name. A blank entry or name counts as none. Nothing when
// the room has no host, with the reason in *why (when given).
std::optional<QString> RoomHostFor(const RoomHostRule& rule, int idroom,
                                   const QString& computerName, QString* why = nullptr);
