#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

// XTEA with 32 cycles (64 Feistel rounds), the form of its published reference code. A block is
// 8 bytes read as two big-endian 32-bit words; the key is four 32-bit words.
using XteaKey = std::array<uint32_t, 4>;

void XteaEncipherBlock(const XteaKey& key, uint32_t& v0, uint32_t& v1);

// Counter mode: block i of the key stream is the encipherment of (nonce + i) mod 2^64 written as
// 8 big-endian bytes; the data is XORed with the stream, a short last block with the stream's
// first bytes. The same call encrypts and decrypts.
void XteaCtrApply(const XteaKey& key, uint64_t nonce, QByteArray& data);
