#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Reachability probe for the file-server hosts: one ICMP echo request to the host's IPv4
// address. True only when the host itself answers with an echo reply within timeoutMs; no reply,
// an unreachable network or an error answer (destination unreachable from a router) is false.
// Raises a Failure with the resolver's message when the name does not resolve, with "Name
// doesn't resolve to an IPv4 address" when it has only IPv6 addresses, and with the system's
// message when no ICMP socket can be opened. Blocks the calling thread until the answer or the
// time-out.
//
// It uses an ICMP datagram socket where net.ipv4.ping_group_range admits the process's group,
// a raw socket (root or CAP_NET_RAW) otherwise.
bool PingHost(const QString& host, int timeoutMs);

// The request's data: the local time as "yyyymmddhhnnsszzz" (24-hour clock, milliseconds last),
// of which the first 17 bytes of its UTF-16LE form are sent: the first eight characters and the
// low byte of the ninth.
QByteArray EchoPayload(const QDateTime& localTime);
