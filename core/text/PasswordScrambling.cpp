#include "core/text/PasswordScrambling.h"

#include "core/text/CodePage.h"

namespace zx {

namespace {

struct KeyState {
    uchar sum = 0;
    uchar length = 0;

    KeyState(const QByteArray& key, qsizetype textLength) : length(uchar(textLength))
    {
        for (char b : key)
            sum = uchar(sum + uchar(b));
    }
};

uchar keyByte(const QByteArray& key, qsizetype length, qsizetype i)
{
    if (key.isEmpty())
        return uchar(i);
    return uchar(key[(3 * length - 2 * i) % key.size()]);
}

} // namespace

QByteArray EncodeWithKey(const QByteArray& text, const QByteArray& key)
{
    const qsizetype len = text.size();
    const KeyState ks(key, len);
    QByteArray out(len, Qt::Uninitialized);
    uchar prev = 0x12;
    for (qsizetype i = 1; i <= len; ++i) {
        const uchar p = uchar(text[i - 1]);
        const uchar c = uchar(uchar(p - prev - ks.length) ^ uchar(9 * i) ^ ks.sum ^ keyByte(key, len, i));
        out[i - 1] = char(c);
        prev = c;
    }
    return out;
}

QByteArray DecodeWithKey(const QByteArray& bytes, const QByteArray& key)
{
    const qsizetype len = bytes.size();
    const KeyState ks(key, len);
    QByteArray out(len, Qt::Uninitialized);
    uchar prev = 0x12;
    for (qsizetype i = 1; i <= len; ++i) {
        const uchar c = uchar(bytes[i - 1]);
        const uchar p = uchar((c ^ uchar(9 * i) ^ ks.sum ^ keyByte(key, len, i)) + prev + ks.length);
        out[i - 1] = char(p);
        prev = c;
    }
    return out;
}

QByteArray EncodeWithKey(const QString& text, const QString& key)
{
    return EncodeWithKey(toCp1251(text), toCp1251(key));
}

QString DecodeWithKey(const QByteArray& bytes, const QString& key)
{
    return fromCp1251(DecodeWithKey(bytes, toCp1251(key)));
}

} // namespace zx
