/*
 * Converts a payment module's audit from its text lines to binary blocks, reads such blocks into
 * totals, devices and products, and lays the result out as a sheet. textToBinary and parse share
 * one block layout: a type byte, a two-byte length with the low byte first, the data and a
 * two-byte line end. showPaymentModuleAudit parses the blocks first and then lets
 * PaymentModuleSheetWriter fill the sheet from top to bottom. Values the block does not hold
 * travel as kNotCarried, and their rows are left out.
 */
#include "audit/formats/PaymentModuleAudit.h"

#include "audit/formats/AuditSheet.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace zx {

namespace {

// A decimal of the text form: -1 when empty, no number or beyond 32 bits.
qint64 pmTextValue(QStringView s)
{
    // The range spans both signed and unsigned 32-bit numbers, so -5 and 4000000000 both pass. A
    // failed value and a written -1 cannot be told apart afterwards.
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > qint64(std::numeric_limits<quint32>::max()))
        return -1;
    return v;
}

// Reads four bytes, low byte first, at any alignment; the caller must make sure that they exist.
// Each byte is widened before its shift so that the top one cannot run into a sign bit.
quint32 pmU32(const unsigned char* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

QString pmTrimmed(const QByteArray& bytes)
{
    // Blanks and the zeros a module pads its fields with.
    qsizetype from = 0, to = bytes.size();
    // Compared as unsigned, because Windows-1251 letters lie above 127 and as negative chars would
    // count as blanks. Zeros between other characters stay.
    while (from < to && static_cast<unsigned char>(bytes[from]) <= ' ')
        ++from;
    while (to > from && static_cast<unsigned char>(bytes[to - 1]) <= ' ')
        --to;
    return fromCp1251(bytes.mid(from, to - from));
}

QString pmTr(const char* text)
{
    return Translate(QString::fromUtf8(text));
}

} // namespace

// The -1 that textToBinary stores for an empty value has all 32 bits set, so such a price comes
// out blank here.
QString OptionalCounterText(quint32 value)
{
    return value == 0xFFFFFFFFu ? QString() : QString::number(value);
}

// Goes by type rather than by line, so the blocks come out in type order whatever the order of the
// text. Types without a line yield no block, and further lines of the same type are ignored.
QByteArray TPaymentModuleAudit::textToBinary(const QString& text)
{
    // The pair stands first in the pattern, so that CR LF counts as one break and not as two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = text.split(lineBreak);
    QByteArray out;
    for (int type = 0; type <= 11; ++type) {
        // The closing star keeps type 1 from matching a line of type 10 or 11.
        const QString prefix = QStringLiteral("PM*%1*").arg(type);
        const QString* found = nullptr;
        for (const QString& line : lines)
            if (line.startsWith(prefix)) {
                found = &line;
                break;
            }
        if (!found)
            continue;
        // From the fifth character; what stands before the first "*" there is
        // the rest of the type's number.
        const QStringView rest = QStringView(*found).mid(4);
        // For "PM*5*100" the rest is "*100" and the star is at 0; for "PM*11*7" it is "1*7" and
        // the star is at 1. The values begin after it in both cases.
        const qsizetype star = rest.indexOf(QLatin1Char('*'));
        std::vector<qint64> values;
        if (star >= 0)
            for (const QStringView v : rest.mid(star + 1).split(QLatin1Char('*')))
                values.push_back(pmTextValue(v));
        // Type 5 packs its values into two bytes, so only the low 16 bits survive: 70000 becomes
        // 4464, and -1 becomes FF FF.
        const int width = type == 5 ? 2 : 4;
        // The length field has 16 bits. At four bytes each, 16383 values (65532 bytes) still fit
        // and 16384 do not; unchecked, the length would wrap round.
        if (qint64(values.size()) * width > 0xFFFF)
            throw Error(TranslateFmt(QStringLiteral("Строка аудита платёжного модуля типа % содержит слишком много "
                                                    "значений (%): блок не может их вместить."),
                                     {type, qint64(values.size())}));
        const quint16 length = quint16(values.size() * size_t(width));
        // A line "PM*1*100" becomes 01 04 00, then 64 00 00 00, then the line end 0D 0A. The
        // length counts the data alone, without header or line end.
        out.append(char(type));
        out.append(char(length & 0xFF));
        out.append(char(length >> 8));
        for (const qint64 v : values) {
            const quint32 u = quint32(v);
            for (int i = 0; i < width; ++i)
                out.append(char((u >> (8 * i)) & 0xFF));
        }
        out.append("\r\n", 2);
    }
    return out;
}

// Blocks may come in any order, and a later block of a type overwrites the values of an earlier
// one. The product list only grows and is not cleared here, so each audit needs a fresh object.
void TPaymentModuleAudit::parse(const QByteArray& blocks)
{
    const auto* all = reinterpret_cast<const unsigned char*>(blocks.constData());
    const qint64 size = blocks.size();
    qint64 p = 0;
    while (p + 1 < size) {
        if (p + 3 > size)
            break; // a header cut short: no length to go by
        const int type = all[p];
        const qint64 length = all[p + 1] | all[p + 2] << 8;
        const unsigned char* d = all + p + 3;
        // The declared length may run past the end of the data; have is the part of the block that
        // is really there.
        const qint64 have = std::min(length, size - p - 3);
        // Three header bytes and the two of the line end, which is skipped without a look at its
        // content. d and have are taken from the old position, so this must follow them.
        p += length + 5;
        const auto has = [&](qint64 offset, qint64 width) { return offset + width <= have; };
        // These types hold one four-byte value per product. Type 5 and types above 11 match no
        // branch and are passed over.
        if ((type >= 0 && type <= 4) || (type >= 7 && type <= 11)) {
            const qint64 count = have / 4;
            // Products are matched across blocks by position alone: the third value of type 1 and
            // the third of type 7 belong to the same product. The longest list decides how many
            // there are, and fields without a value stay 0.
            while (qint64(products.size()) < count) {
                TPaymentModuleProduct product;
                product.number = int(products.size());
                products.push_back(product);
            }
            for (qint64 k = 0; k < count; ++k) {
                const quint32 v = pmU32(d + 4 * k);
                TPaymentModuleProduct& pr = products[size_t(k)];
                switch (type) {
                // The text is translated with its "%" in place and the number put in afterwards,
                // so one translation serves every product. The signed view shows an empty value as
                // -1.
                case 0: pr.name = pmTr("Продукт № %").replace(QLatin1Char('%'), QString::number(qint32(v))); break;
                case 1: pr.standardPrice = v; break;
                case 2: pr.discountPrice = v; break;
                case 3: pr.card1Price = v; break;
                case 4: pr.card2Price = v; break;
                case 7: pr.standardCounter = v; break;
                case 8: pr.discountCounter = v; break;
                case 9: pr.card1Counter = v; break;
                case 10: pr.card2Counter = v; break;
                case 11: pr.testCounter = v; break;
                default: break;
                }
            }
        } else if (type == 6) {
            // The order of the pointers is the order of the values in the block: entry i is read
            // from offset 4 * i, so overpay, the seventh, comes from offset 24. A total that the
            // block is too short for becomes 0, not kNotCarried.
            quint32* totals[] = {&billsReceived, &cashTakenByHand, &cashToCashBox, &coinsToTubes,
                                 &tubesLoadedByHand, &cashPaidOut, &overpay, &card1Credits,
                                 &card1Debits, &card2Credits, &card2Debits, &remoteCredit};
            for (int i = 0; i < 12; ++i)
                *totals[i] = has(4 * i, 4) ? pmU32(d + 4 * i) : 0;
            // The value is widened from unsigned, so even 4294967295 stays positive and cannot be
            // mistaken for kNotCarried.
            const auto optional = [&](qint64 offset, bool carried) {
                return carried && has(offset, 4) ? qint64(pmU32(d + offset)) : kNotCarried;
            };
            coinAcceptorAmount = optional(48, have >= 50);
            const bool extended = have >= 206;
            recyclerBillsIn = optional(52, extended);
            recyclerBillsOut = optional(56, extended);
            recyclerBillsLoaded = optional(60, extended);
            recyclerBillsTaken = optional(64, extended);
            recyclerAmount = optional(68, extended);
            unrecognisedBills = optional(72, extended);
            unrecognisedCoins = optional(76, extended);
            // These two lie behind the device records, so a block long enough to count as extended
            // can still end before them; has then leaves them at kNotCarried.
            recognisedBills = optional(208, extended);
            recognisedCoins = optional(212, extended);
            for (int i = 0; i < 4; ++i) {
                TPaymentModuleDevice& dev = devices[size_t(i)];
                // Cleared first, so that a short block leaves the device empty and its section off
                // the sheet.
                dev = {};
                if (!extended)
                    continue;
                // Four records of 32 bytes from offset 80: code at 0, serial number at 4, model at
                // 16, version at 28. The bill validator's record starts at 112 and its serial
                // number at 116.
                const auto* at = reinterpret_cast<const char*>(d + 80 + 32 * i);
                dev.manufacturerCode = pmTrimmed(QByteArray(at, 3));
                dev.serialNumber = pmTrimmed(QByteArray(at + 4, 12));
                dev.model = pmTrimmed(QByteArray(at + 16, 12));
                // Padded to eight digits, so 0x1A2B reads 00001A2B. A version of zero gives eight
                // zeros and not an empty text.
                dev.softwareVersion = QStringLiteral("%1").arg(pmU32(d + 80 + 32 * i + 28), 8, 16, QLatin1Char('0')).toUpper();
            }
        }
    }
}

namespace {

// Writes the sheet downwards. m_row is the next free row for the rows of totals and devices, which
// have to be written in the order they should appear. The audit and the record texts are held by
// reference and must outlive the writer.
class PaymentModuleSheetWriter {
public:
    PaymentModuleSheetWriter(TAuditSheet& sheet, const TPaymentModuleAudit& audit, const TAuditRecordTexts& record)
        : w(sheet), a(audit), r(record)
    {
    }

    void run()
    {
        using W = TAuditSheetWriter;
        w.title(0, 0, r.vmModel, 12, true, W::kTitleBlue);
        int row = 0;
        // Steps to the next row before writing, which leaves row 0 to the title. An invalid date
        // still takes its row with an empty value, while an empty point or reason takes none.
        const auto label = [&](const char* text, const QString& value, TAuditAlign align = TAuditAlign::General) {
            ++row;
            w.put(0, row, pmTr(text), "ddnd", W::kWhite);
            w.put(2, row, value, "dddd", W::kWhite, align);
        };
        label("Код ТА", r.serialNumber);
        label("Дата и время", r.auditDt.isValid() ? r.auditDt.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QString());
        if (!r.point.isEmpty())
            label("Торговая точка", r.point);
        if (!r.auditReason.isEmpty())
            label("Причина аудита", r.auditReason);
        label("Положение десятичной точки", QStringLiteral("2"), TAuditAlign::Left);
        row += 2;
        w.caption(row, pmTr("ФИНАНСОВЫЙ АУДИТ"));
        ++row;
        w.put(0, row, pmTr("Параметр"), "mmmm", W::kPaleBlue);
        for (int c = 1; c <= 3; ++c)
            w.put(c, row, QString(), "nmnm", W::kPaleBlue);
        w.put(4, row, pmTr("Значение"), "tmmm", W::kPaleBlue, TAuditAlign::Center);
        // With neither point nor reason the labels end in row 3, the caption is in row 5, the
        // header in row 6 and the totals start in row 7; with both, everything moves down by two.
        m_row = row + 1;

        // The sum of three 32-bit totals can exceed 32 bits, which is why money takes a 64-bit
        // value. Amounts are written as the module counts them, without a decimal point.
        money("Сумма поступившей наличности", a.cashReceived());
        money("Сумма наличности, поступившей в сейф", a.cashToCashBox);
        money("Сумма монет, поступивших в бункер сдачи", a.coinsToTubes);
        money("Сумма поступивших банкнот", a.billsReceived);
        money("Сумма выданной наличности", a.cashPaidOut);
        money("Сумма изъятой в ручном режиме наличности", a.cashTakenByHand);
        money("Сумма поступлений на карты 1", a.card1Credits);
        money("Сумма списаний с карт 1", a.card1Debits);
        money("Сумма поступлений на карты 2", a.card2Credits);
        money("Сумма списаний с карт 2", a.card2Debits);
        money("Переплата", a.overpay);
        money("Сумма, вручную загруженная в бункер сдачи", a.tubesLoadedByHand);
        optionalMoney("Сумма банкнот, поступивших в ресайклер", a.recyclerBillsIn);
        optionalMoney("Сумма банкнот, выданных ресайклером", a.recyclerBillsOut);
        optionalMoney("Загружено банкнот в ресайклер", a.recyclerBillsLoaded);
        optionalMoney("Извлечено банкнот из ресайклера", a.recyclerBillsTaken);
        money("Удалённо начисленный кредит", a.remoteCredit);
        optionalMoney("Сумма в монетоприёмнике", a.coinAcceptorAmount);
        optionalMoney("Сумма в ресайклере", a.recyclerAmount);

        // The indexes follow the order of the records in the block. The two cashless systems have
        // no counts, so their count captions stay null.
        device(0, "МОНЕТОПРИЁМНИК", "   Количество нераспознанных монет", a.unrecognisedCoins,
               "   Количество распознанных монет", a.recognisedCoins);
        device(1, "КУПЮРОПРИЁМНИК", "   Количество нераспознанных купюр", a.unrecognisedBills,
               "   Количество распознанных купюр", a.recognisedBills);
        device(2, "СИСТЕМА БЕЗНАЛИЧНОЙ ОПЛАТЫ 1");
        device(3, "СИСТЕМА БЕЗНАЛИЧНОЙ ОПЛАТЫ 2");
        products(m_row);
    }

private:
    // Fills columns 0 to 4 of the current row, moves on to the next and returns the value's cell,
    // so that device can still set its style.
    TAuditCell& moneyRow(const QString& caption, const QString& value)
    {
        using W = TAuditSheetWriter;
        TAuditCell& c = w.put(0, m_row, caption, "mtnm", W::kWhite);
        for (int col = 1; col <= 3; ++col)
            w.put(col, m_row, QString(), "ntnm", W::kWhite);
        TAuditCell& v = w.put(4, m_row, value, "ttmm", W::kWhite, TAuditAlign::Center);
        (void)c;
        ++m_row;
        return v;
    }
    void money(const char* caption, qint64 value) { moneyRow(pmTr(caption), QString::number(value)); }
    void optionalMoney(const char* caption, qint64 value)
    {
        if (value != TPaymentModuleAudit::kNotCarried)
            money(caption, value);
    }
    void device(int i, const char* title, const char* firstCount = nullptr, qint64 first = -1,
                const char* secondCount = nullptr, qint64 second = -1)
    {
        using W = TAuditSheetWriter;
        const TPaymentModuleDevice& d = a.devices[size_t(i)];
        // The version is filled in for all four devices of an extended block, so a section is left
        // out only when the block was shorter than that.
        if (d.isEmpty())
            return;
        w.put(0, m_row, pmTr(title), "mtnm", W::kWhite).style.bold = true;
        for (int col = 1; col <= 3; ++col)
            w.put(col, m_row, QString(), "ntnm", W::kWhite);
        w.put(4, m_row, QString(), "ntmm", W::kWhite, TAuditAlign::Center);
        ++m_row;
        // An empty text takes no row. Only the serial number is marked as a whole number.
        const auto text = [&](const char* caption, const QString& value, bool wholeNumber = false) {
            if (!value.isEmpty())
                moneyRow(pmTr(caption), value).style.wholeNumber = wholeNumber;
        };
        text("   Код производителя", d.manufacturerCode);
        text("   Модель", d.model);
        text("   Серийный номер", d.serialNumber, true);
        text("   Версия ПО", d.softwareVersion);
        if (firstCount)
            optionalMoney(firstCount, first);
        if (secondCount)
            optionalMoney(secondCount, second);
    }
    // Takes the first free row and leaves it blank: the caption goes to at + 1, the two header
    // rows to at + 2 and at + 3, and the products start at at + 4.
    void products(int at)
    {
        using W = TAuditSheetWriter;
        w.caption(at + 1, pmTr("СЧЕТЧИКИ ПРОДАЖ"));
        const int h = at + 2;
        w.put(0, h, pmTr("Продукт"), "mmnm", W::kPaleBlue).style.bold = true;
        for (int c = 1; c <= 3; ++c)
            w.put(c, h, QString(), "nmnm", W::kPaleBlue);
        const char* groups[] = {"Стандартные продажи", "Продажи со скидкой", "Продажи по картам 1",
                                "Продажи по картам 2"};
        // Each kind of sale takes two columns, price and count, from column 4 on: g = 2 fills 8
        // and 9, and the last pair ends at 11, just before the tests in 12.
        for (int g = 0; g < 4; ++g) {
            w.put(4 + 2 * g, h, pmTr(groups[g]), "mmnm", W::kPaleBlue).style.bold = true;
            w.put(5 + 2 * g, h, QString(), "nmmm", W::kPaleBlue);
        }
        w.put(12, h, pmTr("Тесты"), "mmmm", W::kPaleBlue).style.bold = true;
        const int s = at + 3;
        w.put(0, s, pmTr("№"), "mttm", W::kPaleBlue);
        w.put(1, s, pmTr("Наименование"), "mttm", W::kPaleBlue);
        for (int c = 2; c <= 3; ++c)
            w.put(c, s, QString(), "ntnm", W::kPaleBlue);
        for (int g = 0; g < 4; ++g) {
            w.put(4 + 2 * g, s, pmTr("Цена"), "mttm", W::kPaleBlue);
            w.put(5 + 2 * g, s, pmTr("Значение"), "ttmm", W::kPaleBlue);
        }
        w.put(12, s, pmTr("Значение"), "ttmm", W::kPaleBlue);
        int row = at + 4;
        for (const TPaymentModuleProduct& p : a.products) {
            // This is the position in the list, counted from 0; the number the module itself gives
            // the product is part of the name.
            w.put(0, row, QString::number(p.number), "mtmm", W::kWhite);
            w.put(1, row, p.name, "mttm", W::kWhite);
            for (int c = 2; c <= 3; ++c)
                w.put(c, row, QString(), "ntnm", W::kWhite);
            // The pairs must keep the order of the group captions above, since only the index g
            // ties a price and its count to a heading.
            const quint32 pairs[4][2] = {{p.standardPrice, p.standardCounter},
                                         {p.discountPrice, p.discountCounter},
                                         {p.card1Price, p.card1Counter},
                                         {p.card2Price, p.card2Counter}};
            for (int g = 0; g < 4; ++g) {
                // Only a price can be blank; a counter with all bits set is written out as
                // 4294967295.
                w.put(4 + 2 * g, row, OptionalCounterText(pairs[g][0]), "mttm", W::kWhite, TAuditAlign::Center);
                w.put(5 + 2 * g, row, QString::number(pairs[g][1]), "ttmm", W::kWhite);
            }
            w.put(12, row, QString::number(p.testCounter), "ttmm", W::kWhite);
            ++row;
        }
    }

    TAuditSheetWriter w;
    const TPaymentModuleAudit& a;
    const TAuditRecordTexts& r;
    int m_row = 0;
};

} // namespace

void showPaymentModuleAudit(TAuditSheet& sheet, const QByteArray& blocks, const TAuditRecordTexts& record)
{
    TPaymentModuleAudit audit;
    audit.parse(blocks);
    // The writer works on the sheet handed to the callback, and a new one is made for each call,
    // so no row position carries over.
    RenderAuditSheet(sheet, [&](TAuditSheet& s) { PaymentModuleSheetWriter(s, audit, record).run(); });
}

} // namespace zx
