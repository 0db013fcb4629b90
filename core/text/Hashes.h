#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

namespace zx {

// Digests and check sums work on single-byte texts: callers holding a QString
// hash its Windows-1251 bytes, the form the server and the devices see.

using MD5Digest = std::array<std::uint8_t, 16>;

// The MD5 message digest of RFC 1321.
MD5Digest MD5Buffer(const void* data, qsizetype length);
MD5Digest MD5Buffer(QByteArrayView bytes);
MD5Digest MD5String(QByteArrayView text);
MD5Digest MD5String(QStringView text);

// 32 upper-case hexadecimal digits, first byte first.
QString MD5DigestToHex(const MD5Digest& digest);

// CRC-16/ARC (reflected 0xA001, initial 0, no final XOR) as two bytes, the low
// byte first; an empty text gives two zero bytes.
QByteArray CalcCRC16(QByteArrayView text);
// The same check value as a number, over bytes of any length (the check value
// of EVA-DTS reports, G85).
std::uint16_t CRC16Value(QByteArrayView bytes);

// The table-driven CRC-16/ARC step over count bytes, continuing from state.
void UpdateCRC16(const void* bytes, std::uint16_t count, std::uint16_t& state);

// CRC-32 of zlib and Ethernet (reflected 0xEDB88320, initial and final XOR
// 0xFFFFFFFF).
std::uint32_t CalcCRC32(QByteArrayView text);

// CRC-16/CCITT-FALSE (0x1021, initial 0xFFFF, most significant bit first, no
// reflection, no final XOR): the check part of cash-register registration numbers.
std::uint16_t CalcCRC16CCITT(QByteArrayView bytes);

} // namespace zx
