#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <sys/socket.h>
#include <vector>

// The address of a connection's peer. An IPv4 address is kept in its IPv4-mapped IPv6 form
// (::ffff:a.b.c.d), so that a peer compares the same whether it arrived on an IPv4 or on a
// dual-stack IPv6 socket.
class PeerAddress {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    PeerAddress() = default; // ::, for a peer whose address is not known
    explicit PeerAddress(const Bytes& bytes)
        : bytes_(bytes)
    {
    }

    // The address of an IPv4 or IPv6 socket address; nothing for any other family.
    static std::optional<PeerAddress> FromSocket(const sockaddr* address, socklen_t size);
    // "192.168.1.5", "fd00::1" or "::ffff:192.168.1.5"; nothing when the text is none of these.
    static std::optional<PeerAddress> FromText(const QString& text);

    const Bytes& Raw() const { return bytes_; }
    bool IsIpv4() const;
    QString Text() const; // IPv4 in dotted form, IPv6 in its shortest form

    auto operator<=>(const PeerAddress&) const = default;

private:
    Bytes bytes_ = {};
};

// Who may connect: a comma-separated list of addresses and networks in CIDR form, IPv4 or IPv6
// ("192.168.1.20, 10.1.0.0/16, fd00::/64"), with blanks around the commas allowed. A blank text
// lets anyone in. An entry that does not parse lets no one in: it is kept in InvalidEntries so
// that the check and the log can name it, and a list of nothing but such entries refuses every
// peer rather than falling back to anyone.
class PeerAddressList {
public:
    PeerAddressList() = default; // anyone
    static PeerAddressList Parse(const QString& text);

    bool AllowsAnyone() const { return anyone_; }
    bool Allows(const PeerAddress& peer) const;
    const QStringList& Entries() const { return entries_; } // the valid ones, as written
    const QStringList& InvalidEntries() const { return invalid_; }

private:
    struct Network {
        PeerAddress::Bytes base; // the host bits cleared
        int prefixBits = 0;      // of the 128 of the mapped form
    };

    bool anyone_ = true;
    std::vector<Network> networks_;
    QStringList entries_;
    QStringList invalid_;
};
