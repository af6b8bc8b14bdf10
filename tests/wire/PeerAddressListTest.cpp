// Who may connect to the command server: the parsing of AllowFrom and the matching of a peer's
// address against it, IPv4, IPv6 and IPv4 arriving as IPv4-mapped IPv6.
#include "wire/PeerAddressList.h"
#include "support/QtPrinters.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace {

bool Allows(const PeerAddressList& list, const char* peer)
{
    const std::optional<PeerAddress> address = PeerAddress::FromText(QLatin1String(peer));
    EXPECT_TRUE(address) << peer;
    return address && list.Allows(*address);
}

} // namespace

TEST(PeerAddressList, MatchesAddressesAndNetworksOfBothFamilies)
{
    const struct {
        const char* allowFrom;
        std::vector<const char*> allowed;
        std::vector<const char*> refused;
    } cases[] = {
        {"192.168.1.20", {"192.168.1.20", "::ffff:192.168.1.20"}, {"192.168.1.21", "::1"}},
        {"10.1.0.0/16", {"10.1.0.1", "10.1.255.254"}, {"10.2.0.1", "10.0.255.255"}},
        // Host bits of a network are ignored; a prefix inside an octet counts bit by bit.
        {"192.168.1.77/24", {"192.168.1.1"}, {"192.168.2.1"}},
        {"172.16.0.0/12", {"172.31.255.1"}, {"172.32.0.1"}},
        {"0.0.0.0/0", {"1.2.3.4", "255.255.255.255"}, {"fd00::1"}},
        {"fd00::/64", {"fd00::1", "fd00::ffff:1"}, {"fd00:0:0:1::1", "10.0.0.1"}},
        {"::ffff:10.0.0.0/104", {"10.9.9.9"}, {"11.0.0.1"}},
        {"2001:db8::5", {"2001:db8::5"}, {"2001:db8::6"}},
        // Blanks around the commas; an empty item between them names nothing.
        {" 127.0.0.1 ,fd00::1,  , 192.168.0.0/16 ",
         {"127.0.0.1", "fd00::1", "192.168.44.3"},
         {"127.0.0.2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allowFrom);
        const PeerAddressList list = PeerAddressList::Parse(QLatin1String(c.allowFrom));
        EXPECT_FALSE(list.AllowsAnyone());
        EXPECT_TRUE(list.InvalidEntries().isEmpty())
            << list.InvalidEntries().join(QLatin1Char(',')).toStdString();
        for (const char* peer : c.allowed)
            EXPECT_TRUE(Allows(list, peer)) << peer;
        for (const char* peer : c.refused)
            EXPECT_FALSE(Allows(list, peer)) << peer;
    }
}

TEST(PeerAddressList, AnEntryThatDoesNotParseLetsNoOneInAndIsNamed)
{
    for (const char* entry :
         {"cashier.local", "10.0.0.0/33", "10.0.0.1/", "10.0.0.1/-1", "10.0.0.1/ 8", "fd00::/129",
          "010.0.0.1", "1.2.3", "*", "fe80::1%eth0", "[fd00::1]"}) {
        SCOPED_TRACE(entry);
        const PeerAddressList list = PeerAddressList::Parse(QLatin1String(entry));
        EXPECT_FALSE(list.AllowsAnyone()) << "never silently anyone";
        EXPECT_EQ(list.InvalidEntries(), QStringList{QLatin1String(entry)});
        EXPECT_TRUE(list.Entries().isEmpty());
        for (const char* peer : {"10.0.0.1", "1.2.3.4", "fd00::1", "127.0.0.1"})
            EXPECT_FALSE(Allows(list, peer)) << peer;
    }
    // The valid entries beside it still count.
    const PeerAddressList mixed = PeerAddressList::Parse(QStringLiteral("10.0.0.0/33, 10.0.0.7"));
    EXPECT_EQ(mixed.InvalidEntries(), QStringList{QStringLiteral("10.0.0.0/33")});
    EXPECT_EQ(mixed.Entries(), QStringList{QStringLiteral("10.0.0.7")});
    EXPECT_TRUE(Allows(mixed, "10.0.0.7"));
    EXPECT_FALSE(Allows(mixed, "10.0.0.8"));

    // Only a blank text lets anyone in; commas alone let no one in.
    EXPECT_TRUE(PeerAddressList::Parse(QStringLiteral("  ")).AllowsAnyone());
    EXPECT_TRUE(Allows(PeerAddressList::Parse(QString()), "203.0.113.9"));
    EXPECT_FALSE(Allows(PeerAddressList::Parse(QStringLiteral(" , ")), "203.0.113.9"));
}

TEST(PeerAddressList, ASocketsAddressComparesTheSameFromEitherFamily)
{
    sockaddr_in ipv4 = {};
    ipv4.sin_family = AF_INET;
    inet_pton(AF_INET, "192.168.1.20", &ipv4.sin_addr);
    sockaddr_in6 mapped = {};
    mapped.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "::ffff:192.168.1.20", &mapped.sin6_addr);
    const auto fromIpv4 = PeerAddress::FromSocket(reinterpret_cast<sockaddr*>(&ipv4), sizeof ipv4);
    const auto fromMapped =
        PeerAddress::FromSocket(reinterpret_cast<sockaddr*>(&mapped), sizeof mapped);
    ASSERT_TRUE(fromIpv4 && fromMapped);
    EXPECT_EQ(*fromIpv4, *fromMapped);
    EXPECT_EQ(fromMapped->Text(), QStringLiteral("192.168.1.20"));
    EXPECT_TRUE(PeerAddressList::Parse(QStringLiteral("192.168.1.0/24")).Allows(*fromMapped));

    sockaddr_in6 ipv6 = mapped;
    inet_pton(AF_INET6, "fd00:0:0:0::20", &ipv6.sin6_addr);
    EXPECT_EQ(PeerAddress::FromSocket(reinterpret_cast<sockaddr*>(&ipv6), sizeof ipv6)->Text(),
              QStringLiteral("fd00::20"));
    sockaddr unix = {};
    unix.sa_family = AF_UNIX;
    EXPECT_FALSE(PeerAddress::FromSocket(&unix, sizeof unix));
}
