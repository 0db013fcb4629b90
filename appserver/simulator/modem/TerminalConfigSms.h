#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace zx {

// How a simulated terminal reads a configuration SMS: Base64 of ten
// CR-ended Windows-1251 lines, a four-byte word (CRC-32 of the lines XOR the
// server's key) and a CRC-16/ARC of everything before it, both least
// significant byte first. Written from the wire format, apart from the
// client's encoder, so each checks the other.
class TTerminalConfigSms {
public:
    enum class TResult { Ok, Malformed, BadCrc, BadAuth };

    // A text longer than any configuration SMS is refused unread.
    static constexpr qsizetype kMaxText = 2000;
    static constexpr int kLines = 10;

    // Checks text against key; lines holds the ten lines when it is Ok.
    static TResult check(const QString& text, std::uint32_t key, QStringList* lines = nullptr);

    // What the terminal answers by SMS: "OK CP" / "OK C1", "ERR CRC",
    // "ERR AUTH", or "ERR FORMAT" for anything it cannot read at all.
    static QString answer(TResult result, const QStringList& lines);
};

} // namespace zx
