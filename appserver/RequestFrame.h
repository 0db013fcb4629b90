#pragma once

#include "appserver/RequestHandlers.h"
#include "core/wire/Wire.h"

#include <QByteArray>

#include <functional>
#include <vector>

namespace zx {

// A frame or handshake value bigger than the server admits. The rest of the
// frame is not read, so the connection cannot go on after it.
class TFrameTooLarge : public Error {
public:
    explicit TFrameTooLarge(const QString& message) : Error(message) {}
};

// A source that lets through at most a budget of bytes, so that a length
// announced by the other side is refused before it is read and the memory
// spent on one frame stays bounded. Values held in memory are charged too.
class TBudgetedSource : public TByteSource {
public:
    TBudgetedSource(TByteSource& inner, qint64 budget, QString refusal)
        : m_inner(inner), m_left(budget), m_refusal(std::move(refusal))
    {
    }
    void read(char* dst, qsizetype n, int timeoutSec) override;
    void charge(qint64 n);

private:
    TByteSource& m_inner;
    qint64 m_left;
    QString m_refusal;
};

// A request-batch frame after its first byte: the request number, then the
// requests. maxBytes bounds the frame's bytes plus the memory of its values.
void ReadRequestFrame(TByteSource& source, qint64 maxBytes, uint8_t& requestNo, std::vector<TServerRequest>& batch);

// What the client sends in the handshake.
struct THandshakeValues {
    QByteArray clientText; // version CR application CR connection property
    QByteArray salt;
    QByteArray login;
    QByteArray password;
};

// Nothing before login needs more than this.
constexpr qint64 kMaxHandshakeValue = 4096;

// Reads the client's four handshake values; setKey is called with the
// receiving key after the first value and with the key of both directions
// after the second. timeoutSec bounds the wait for each value.
THandshakeValues ReadHandshake(TByteSource& source, const QByteArray& challenge, int timeoutSec,
                               const std::function<void(const QByteArray& key, bool bothWays)>& setKey);

} // namespace zx
