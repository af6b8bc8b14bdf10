// How a room's host is found from roomweb.ini's [Rooms] HostFrom and [RoomHosts].
#include "roomweb/RoomHost.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// An entry wins in both modes. Without one, ComputerName falls back on the trimmed computer name,
// and Setting gives no host even when the computer name is known.
TEST(RoomHostTest, AnEntryOverridesTheComputerNameInEitherMode)
{
    struct Case {
        HostFrom from;
        int idroom;
        const char* computer;
        std::optional<QString> host;
    };
    // Entries are trimmed, so room 5 yields room-5.lan, and room 4's blanks count as no entry.
    const QMap<int, QString> entries = {{3, "192.168.10.13"}, {4, "  "}, {5, " room-5.lan "}};
    const Case cases[] = {
        {HostFrom::ComputerName, 1, "ROOM01", QStringLiteral("ROOM01")},
        {HostFrom::ComputerName, 1, " ROOM01 ", QStringLiteral("ROOM01")},
        {HostFrom::ComputerName, 3, "ROOM03", QStringLiteral("192.168.10.13")},
        {HostFrom::ComputerName, 4, "ROOM04", QStringLiteral("ROOM04")}, // a blank entry: none
        {HostFrom::ComputerName, 1, "", std::nullopt},
        {HostFrom::ComputerName, 1, "   ", std::nullopt},
        {HostFrom::Setting, 3, "ROOM03", QStringLiteral("192.168.10.13")},
        {HostFrom::Setting, 5, "", QStringLiteral("room-5.lan")},
        {HostFrom::Setting, 1, "ROOM01", std::nullopt},
        {HostFrom::Setting, 4, "ROOM04", std::nullopt},
    };
    for (const Case& c : cases) {
        const RoomHostRule rule{c.from, entries};
        QString why;
        EXPECT_EQ(RoomHostFor(rule, c.idroom, QString::fromUtf8(c.computer), &why), c.host)
            << c.idroom << " " << c.computer;
        // The reason stays empty when a host is found, and is set on each refusal.
        EXPECT_EQ(why, c.host ? QString() : QStringLiteral("no host for the room")) << c.idroom;
    }
    EXPECT_FALSE(RoomHostFor(RoomHostRule{HostFrom::Setting, {}}, 1, "ROOM01")); // no reason asked
}

TEST(RoomHostTest, TheRuleComesFromTheSettings)
{
    // Shows that both the mode and the entries are carried over: had the mode been lost to
    // ComputerName, room 1 below would get ROOM01.
    WebSettings settings;
    settings.hostFrom = RoomHostSource::Setting;
    settings.roomHosts = {{3, QStringLiteral("192.168.10.13")}};
    const RoomHostRule rule = RoomHostRuleOf(settings);
    EXPECT_EQ(RoomHostFor(rule, 3, QString()), QStringLiteral("192.168.10.13"));
    EXPECT_FALSE(RoomHostFor(rule, 1, QStringLiteral("ROOM01")));
}

} // namespace
