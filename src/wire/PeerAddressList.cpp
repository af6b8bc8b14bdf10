#include "wire/PeerAddressList.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace {

constexpr int kMappedIpv4Bits = 96; // the ::ffff: before an IPv4 address

PeerAddress::Bytes MappedIpv4(const in_addr& ipv4)
{
    PeerAddress::Bytes bytes = {};
    bytes[10] = 0xff;
    bytes[11] = 0xff;
    std::memcpy(bytes.data() + 12, &ipv4, 4);
    return bytes;
}

// The first `bits` bits of a and b are equal.
bool SamePrefix(const PeerAddress::Bytes& a, const PeerAddress::Bytes& b, int bits)
{
    const int whole = bits / 8;
    if (std::memcmp(a.data(), b.data(), size_t(whole)) != 0)
        return false;
    const int rest = bits % 8;
    if (rest == 0)
        return true;
    const auto mask = std::uint8_t(0xff << (8 - rest));
    return (a[size_t(whole)] & mask) == (b[size_t(whole)] & mask);
}

void ClearHostBits(PeerAddress::Bytes& bytes, int prefixBits)
{
    for (int bit = prefixBits; bit < 128; ++bit)
        bytes[size_t(bit / 8)] &= std::uint8_t(~(0x80 >> (bit % 8)));
}

// The prefix length after "/": one to three digits and nothing else.
std::optional<int> PrefixLength(const QString& text)
{
    if (text.isEmpty() || text.size() > 3)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toInt();
}

} // namespace

std::optional<PeerAddress> PeerAddress::FromSocket(const sockaddr* address, socklen_t size)
{
    if (address->sa_family == AF_INET && size >= socklen_t(sizeof(sockaddr_in)))
        return PeerAddress(MappedIpv4(reinterpret_cast<const sockaddr_in*>(address)->sin_addr));
    if (address->sa_family == AF_INET6 && size >= socklen_t(sizeof(sockaddr_in6))) {
        Bytes bytes;
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
        return PeerAddress(bytes);
    }
    return std::nullopt;
}

std::optional<PeerAddress> PeerAddress::FromText(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    in_addr ipv4 = {};
    if (inet_pton(AF_INET, latin.constData(), &ipv4) == 1)
        return PeerAddress(MappedIpv4(ipv4));
    Bytes bytes;
    if (inet_pton(AF_INET6, latin.constData(), bytes.data()) == 1)
        return PeerAddress(bytes);
    return std::nullopt;
}

bool PeerAddress::IsIpv4() const
{
    static const Bytes kMappedPrefix = MappedIpv4(in_addr{});
    return SamePrefix(bytes_, kMappedPrefix, kMappedIpv4Bits);
}

QString PeerAddress::Text() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (IsIpv4())
        inet_ntop(AF_INET, bytes_.data() + 12, text, sizeof text);
    else
        inet_ntop(AF_INET6, bytes_.data(), text, sizeof text);
    return QString::fromLatin1(text);
}

PeerAddressList PeerAddressList::Parse(const QString& text)
{
    PeerAddressList list;
    list.anyone_ = text.trimmed().isEmpty();
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QString entry = item.trimmed();
        if (entry.isEmpty())
            continue; // "a, b," names a and b
        const qsizetype slash = entry.indexOf(QLatin1Char('/'));
        const std::optional<PeerAddress> address = PeerAddress::FromText(entry.left(slash));
        std::optional<int> prefix;
        if (address) {
            // The prefix counts the bits of the form written: ::ffff:10.0.0.0/104 is IPv6.
            const bool ipv4 = !entry.left(slash).contains(QLatin1Char(':'));
            const int widest = ipv4 ? 32 : 128;
            prefix = slash < 0 ? widest : PrefixLength(entry.mid(slash + 1));
            if (prefix && *prefix > widest)
                prefix.reset();
            else if (prefix && ipv4)
                *prefix += kMappedIpv4Bits;
        }
        if (!prefix) {
            list.invalid_.push_back(entry);
            continue;
        }
        Network network{address->Raw(), *prefix};
        ClearHostBits(network.base, network.prefixBits);
        list.networks_.push_back(network);
        list.entries_.push_back(entry);
    }
    return list;
}

bool PeerAddressList::Allows(const PeerAddress& peer) const
{
    if (anyone_)
        return true;
    for (const Network& network : networks_)
        if (SamePrefix(peer.Raw(), network.base, network.prefixBits))
            return true;
    return false;
}
