#include "core/wire/Wire.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace zx;

namespace {

QByteArray scrambled(TStreamScrambler& s, QByteArray plain)
{
    s.encode(plain.data(), plain.size());
    return plain;
}

QByteArray unscrambled(TStreamScrambler& s, QByteArray wire)
{
    s.decode(wire.data(), wire.size());
    return wire;
}

uint8_t at(const QByteArray& b, int i)
{
    return uint8_t(b[i]);
}

const QByteArray kKey("\x40\x33\xFF", 3);

TEST(Scrambler, FirstBytesFollowKeyAndPreviousWireByte)
{
    TStreamScrambler s;
    s.setKey(kKey);
    const QByteArray wire = scrambled(s, QByteArray(4, '\0'));
    EXPECT_EQ(at(wire, 0), uint8_t(0x40 * 5));                    // 0x40
    EXPECT_EQ(at(wire, 1), uint8_t(0x33 * 5 + 7 * at(wire, 0)));  // 0xBF
    EXPECT_EQ(at(wire, 0), 0x40);
    EXPECT_EQ(at(wire, 1), 0xBF);
    EXPECT_EQ(at(wire, 2), uint8_t(0xFF * 5 + 7 * at(wire, 1)));
    // after the last key byte the first one comes again
    EXPECT_EQ(at(wire, 3), uint8_t(0x40 * 5 + 7 * at(wire, 2)));
}

TEST(Scrambler, PlainByteIsXoredIn)
{
    TStreamScrambler s;
    s.setKey(kKey);
    const QByteArray wire = scrambled(s, QByteArray("\x01\x80", 2));
    EXPECT_EQ(at(wire, 0), 0x41);
    EXPECT_EQ(at(wire, 1), uint8_t(0x80 ^ uint8_t(0x33 * 5 + 7 * 0x41)));
}

TEST(Scrambler, FreshReceiverDecodesAndOutOfStepOneDoesNot)
{
    QRandomGenerator rng(7);
    QByteArray plain(300, Qt::Uninitialized);
    for (char& c : plain)
        c = char(rng.bounded(256));

    TStreamScrambler sender;
    sender.setKey(kKey);
    const QByteArray wire = scrambled(sender, plain);
    EXPECT_NE(wire, plain);

    TStreamScrambler receiver;
    receiver.setKey(kKey);
    EXPECT_EQ(unscrambled(receiver, wire), plain);

    TStreamScrambler late;
    late.setKey(kKey);
    char extra = 0;
    late.decode(&extra, 1);
    const QByteArray garbled = unscrambled(late, wire);
    int same = 0;
    for (int i = 0; i < plain.size(); ++i)
        same += garbled[i] == plain[i];
    EXPECT_LT(same, 20); // chance agreement only
}

TEST(Scrambler, ChunksMatchOneRun)
{
    const QByteArray plain("The quick brown fox jumps over the lazy dog");
    TStreamScrambler whole;
    whole.setKey(kKey);
    const QByteArray expected = scrambled(whole, plain);

    TStreamScrambler pieces;
    pieces.setKey(kKey);
    QByteArray got;
    for (qsizetype i = 0; i < plain.size(); i += 5)
        got += scrambled(pieces, plain.mid(i, 5));
    EXPECT_EQ(got, expected);
}

// The rule byte by byte, as the other side applies it: the plain byte is the
// wire byte xor (key byte * 5 + previous wire byte * 7), the key repeating.
QByteArray decodedByTheRule(const QByteArray& key, const QByteArray& wire, int& pos, uint8_t& prev)
{
    QByteArray plain = wire;
    for (qsizetype i = 0; i < wire.size(); ++i) {
        if (++pos > key.size())
            pos = 1;
        plain[i] = char(uint8_t(wire[i]) ^ uint8_t(uint8_t(key[pos - 1]) * 5 + prev * 7));
        prev = uint8_t(wire[i]);
    }
    return plain;
}

// Large reads are decoded in blocks from their end backwards: every cut of
// the stream, across blocks and keys of other lengths, must give the rule's
// bytes, and encoding in the same pieces must give the wire back.
TEST(Scrambler, DecodingInAnyPiecesFollowsTheByteRule)
{
    QRandomGenerator rng(11);
    QByteArray wire(20000, Qt::Uninitialized);
    for (char& c : wire)
        c = char(rng.bounded(256));
    const QByteArray second("\x10\x20\x30\x40\x50\x60\x70", 7);
    for (const qsizetype piece : {1, 2, 7, 255, 256, 257, 511, 1000, 4096, 20000}) {
        SCOPED_TRACE(piece);
        TStreamScrambler s;
        s.setKey(kKey);
        TStreamScrambler back;
        back.setKey(kKey);
        int pos = 0;
        uint8_t prev = 0;
        QByteArray key = kKey;
        for (qsizetype at = 0; at < wire.size(); at += piece) {
            if (at >= 9000 && key == kKey) { // the key changes mid-stream, as at the handshake
                key = second;
                s.setKey(key);
                back.setKey(key);
            }
            const QByteArray chunk = wire.mid(at, piece);
            const QByteArray plain = unscrambled(s, chunk);
            ASSERT_EQ(plain, decodedByTheRule(key, chunk, pos, prev)) << "at " << at;
            ASSERT_EQ(scrambled(back, plain), chunk) << "at " << at;
        }
    }
}

TEST(Scrambler, EmptyKeyPassesBytesAndDoesNotMove)
{
    TStreamScrambler s;
    const QByteArray plain("\x00\x01\xFFhello", 8);
    EXPECT_EQ(scrambled(s, plain), plain);
    EXPECT_EQ(unscrambled(s, plain), plain);

    // the state did not move: a key set now starts from its first byte
    s.setKey(kKey);
    TStreamScrambler fresh;
    fresh.setKey(kKey);
    EXPECT_EQ(scrambled(s, plain), scrambled(fresh, plain));
}

TEST(Scrambler, KeyChangeKeepsPositionAndPreviousByte)
{
    const QByteArray second("\x10\x20\x30\x40", 4);
    TStreamScrambler s;
    s.setKey(kKey);
    const QByteArray first2 = scrambled(s, QByteArray(2, '\0')); // position 2 of 3
    s.setKey(second);
    const QByteArray next = scrambled(s, QByteArray(3, '\0'));
    EXPECT_EQ(at(next, 0), uint8_t(0x30 * 5 + 7 * at(first2, 1))); // position 3
    EXPECT_EQ(at(next, 1), uint8_t(0x40 * 5 + 7 * at(next, 0)));   // position 4
    EXPECT_EQ(at(next, 2), uint8_t(0x10 * 5 + 7 * at(next, 1)));   // wrap to 1

    // the receiver follows the same key change at the same place
    TStreamScrambler r;
    r.setKey(kKey);
    EXPECT_EQ(unscrambled(r, first2), QByteArray(2, '\0'));
    r.setKey(second);
    EXPECT_EQ(unscrambled(r, next), QByteArray(3, '\0'));
}

TEST(Scrambler, ShorterKeyWrapsAtItsOwnLength)
{
    TStreamScrambler s;
    s.setKey(QByteArray("\x01\x02\x03\x04\x05", 5));
    const QByteArray before = scrambled(s, QByteArray(4, '\0')); // position 4
    s.setKey(QByteArray("\x11\x22", 2));
    const QByteArray after = scrambled(s, QByteArray(1, '\0'));
    EXPECT_EQ(at(after, 0), uint8_t(0x11 * 5 + 7 * at(before, 3)));
}

TEST(Scrambler, ResetAndClearStartOver)
{
    TStreamScrambler s;
    s.setKey(kKey);
    const QByteArray first = scrambled(s, QByteArray(5, 'a'));
    s.reset();
    EXPECT_EQ(scrambled(s, QByteArray(5, 'a')), first);
    s.clear();
    EXPECT_TRUE(s.key().isEmpty());
    EXPECT_EQ(scrambled(s, QByteArray(5, 'a')), QByteArray(5, 'a'));
    s.setKey(kKey);
    EXPECT_EQ(scrambled(s, QByteArray(5, 'a')), first);
}

} // namespace
