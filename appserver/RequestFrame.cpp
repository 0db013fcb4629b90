/*
 * Decodes a request batch and the four sign-in values under a fixed allowance. Both readers put
 * TWireReader on top of TBudgetedSource, which charges each read before passing it on and throws
 * TFrameTooLarge once the allowance would be exceeded.
 */
#include "appserver/RequestFrame.h"

#include <algorithm>

namespace zx {

void TBudgetedSource::read(char* dst, qsizetype n, int timeoutSec)
{
    charge(n);
    m_inner.read(dst, n, timeoutSec);
}

// With 10 left, a charge of 10 passes and leaves 0; a charge of 11 throws and takes nothing off.
void TBudgetedSource::charge(qint64 n)
{
    if (n > m_left)
        throw TFrameTooLarge(m_refusal);
    m_left -= n;
}

void ReadRequestFrame(TByteSource& source, qint64 maxBytes, uint8_t& requestNo, std::vector<TServerRequest>& batch)
{
    TBudgetedSource budget(source, maxBytes,
                           QStringLiteral("Запрос больше %1 МБ: сервер его не принимает.").arg(maxBytes >> 20));
    TWireReader reader(budget);
    requestNo = reader.u8();
    const uint16_t count = reader.u16();
    batch.clear();
    // The counts are the other side's word: room grows with what comes.
    batch.reserve(std::min<uint16_t>(count, 64));
    for (uint16_t i = 0; i < count; ++i) {
        // Objects are charged besides their wire bytes, since a tiny request or value takes far
        // more room in memory than on the wire.
        budget.charge(qint64(sizeof(TServerRequest)));
        TServerRequest r;
        r.kind = reader.u16();
        uint32_t params = reader.u16();
        // 0xFFFF is an escape: the real count follows in three bytes, so 65535 parameters or more
        // need the long form.
        if (params == 0xFFFF)
            params = reader.u24();
        r.params.reserve(std::min<uint32_t>(params, 4096));
        for (uint32_t p = 0; p < params; ++p) {
            budget.charge(qint64(sizeof(TJValue)));
            r.params.push_back(reader.value());
        }
        batch.push_back(std::move(r));
    }
}

// The order of reads and setKey calls is part of the protocol: the client text comes before any
// key is set, the salt after the challenge key, and login and password after the key of challenge
// plus salt.
THandshakeValues ReadHandshake(TByteSource& source, const QByteArray& challenge, int timeoutSec,
                               const std::function<void(const QByteArray& key, bool bothWays)>& setKey)
{
    // Four short values: the tag and length of each, and its bytes.
    TBudgetedSource budget(source, 4 * (5 + kMaxHandshakeValue),
                           QStringLiteral("Слишком длинные данные входа."));
    TWireReader reader(budget);
    auto text = [&] {
        const TWireCell& c = reader.cell(timeoutSec);
        // The allowance covers all four values together, so one alone could still exceed its
        // share; a value that isn't text reads as empty.
        if (c.text.size() > kMaxHandshakeValue)
            throw TFrameTooLarge(QStringLiteral("Слишком длинные данные входа."));
        return c.type == TJValueType::Text ? c.text.toByteArray() : QByteArray();
    };
    THandshakeValues v;
    v.clientText = text();
    if (setKey)
        setKey(challenge, false);
    v.salt = text();
    if (setKey)
        setKey(challenge + v.salt, true);
    v.login = text();
    v.password = text();
    return v;
}

} // namespace zx
