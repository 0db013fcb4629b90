#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace zx {

// What a terminal is told by its configuration SMS, in the order of its
// lines: the command, where the application server is and how the
// terminal's modem reaches it, and which SIM card and profile it runs on.
struct TConfigSms {
    QString command; // "CP", or "C1" to format the terminal's file systems first
    QString port;
    QString host;
    QString accessPoint;
    QString dns1;
    QString dns2;
    QString userName;
    QString password;
    QString phone;
    QString profileId;
};

// The four bytes of the value, least significant first.
QByteArray IntToLEBytes(std::uint32_t value);

// The SMS text: the ten lines in Windows-1251, each ended by CR, then the
// authentication word (CRC-32 of the lines XOR key) and the CRC-16/ARC of all
// that, both least significant byte first, the whole in Base64. A value the
// terminal could not read back as the line it was meant to be (one holding a
// CR or LF, which would shift every line after it, or a character
// Windows-1251 cannot hold, which would arrive as "?") raises an error naming
// the field; nothing is built then.
QString encodeConfigSms(const TConfigSms& sms, std::uint32_t key);

} // namespace zx
