#pragma once

#include "roomweb/WebSettings.h"

#include <QMap>
#include <QString>
#include <optional>

// The name the rule's users know the setting by.
using HostFrom = RoomHostSource;

// Where roomweb reaches a room's player: roomweb.ini's [Rooms] HostFrom and [RoomHosts].
struct RoomHostRule {
    HostFrom from = HostFrom::ComputerName;
    QMap<int, QString> hosts; // [RoomHosts]: idroom -> host name or address
};

RoomHostRule RoomHostRuleOf(const WebSettings& settings);

// The text a room without a host shows as its reason.
inline const QString kNoHostForRoom = QStringLiteral("no host for the room");

// The host of room `idroom`: its [RoomHosts] entry in either mode, else with
// HostFrom::ComputerName its computer name, which the venue's name service resolves. A
// blank entry or name counts as none. Nothing when the room has no host, with the reason in
// *why (when given).
std::optional<QString> RoomHostFor(const RoomHostRule& rule, int idroom,
                                   const QString& computerName, QString* why = nullptr);
