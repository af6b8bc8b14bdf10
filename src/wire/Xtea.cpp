/*
 * XTEA encipherment of one block, and a counter mode that enciphers a running counter and XORs the
 * result into the data in place, so no decipherment is needed.
 */
#include "wire/Xtea.h"

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr int kCycles = 32;

} // namespace

void XteaEncipherBlock(const XteaKey& key, uint32_t& v0, uint32_t& v1)
{
    uint32_t sum = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        // Moves between the two halves: the first cycle uses key[0] for v0 and key[3] for v1.
        sum += kDelta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    }
}

void XteaCtrApply(const XteaKey& key, uint64_t nonce, QByteArray& data)
{
    char* bytes = data.data();
    const qsizetype size = data.size();
    uint64_t counter = nonce;
    for (qsizetype offset = 0; offset < size; offset += 8, ++counter) {
        uint32_t v0 = uint32_t(counter >> 32);
        uint32_t v1 = uint32_t(counter);
        XteaEncipherBlock(key, v0, v1);
        const uint8_t stream[8] = {uint8_t(v0 >> 24), uint8_t(v0 >> 16), uint8_t(v0 >> 8),
                                   uint8_t(v0),       uint8_t(v1 >> 24), uint8_t(v1 >> 16),
                                   uint8_t(v1 >> 8),  uint8_t(v1)};
        // Stops early in a short last block: of 13 bytes, the second pass changes 5.
        for (qsizetype i = 0; i < 8 && offset + i < size; ++i)
            bytes[offset + i] = char(uint8_t(bytes[offset + i]) ^ stream[i]);
    }
}
