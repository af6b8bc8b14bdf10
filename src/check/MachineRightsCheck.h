#pragma once

class CheckReport;

// The ICMP echo the start-up sends to each share host, tried on loopback: it needs a datagram
// ICMP socket (net.ipv4.ping_group_range) or a raw one (CAP_NET_RAW).
void CheckIcmpPermission(CheckReport& report);

// The X11 display on which the kiosk guard grabs the keys that switch away from the player.
void CheckKioskDisplay(CheckReport& report);
