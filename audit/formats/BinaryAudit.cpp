/*
 * Decodes a binary audit into numbers keyed by id and lays them out as a sheet. The constructor
 * reads the byte records once; showBinaryAudit then looks up fixed ids and writes the heading, the
 * money totals, the banknote and coin tables and the product counters from top to bottom. All the
 * writing happens inside RenderAuditSheet, which starts from a cleared sheet. Row positions hang
 * on one base row, b, so the blocks move together.
 */
#include "audit/formats/BinaryAudit.h"

#include "audit/formats/AuditSheet.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Translate.h"

#include <QLocale>

#include <algorithm>

namespace zx {

TBinaryAudit::TBinaryAudit(const QByteArray& audit)
{
    const auto* b = reinterpret_cast<const unsigned char*>(audit.constData());
    const qsizetype size = audit.size();
    qsizetype p = 0;
    // A record is a two-byte id, low byte first, a length byte n and n value bytes, also low byte
    // first: 4A 00 02 34 12 gives id 74 and value 0x1234, or 4660. A record cut off by the end of
    // the data stops the reading and keeps what came before.
    while (size - p >= 3) {
        const int id = b[p] | b[p + 1] << 8;
        const int n = b[p + 2];
        if (size - p - 3 < n)
            break;
        quint32 v = 0;
        // Only the first four bytes, the low ones, enter the value; the step below still skips all
        // n. A length of 0 stores the value 0, so the id counts as present.
        for (int i = std::min(n, 4) - 1; i >= 0; --i)
            v = (v << 8) | b[p + 3 + i];
        // When an id is repeated, its first value stands.
        if (!m_values.contains(id))
            m_values.insert(id, v);
        p += 3 + n;
    }
}

namespace {

QString binaryAuditTr(const char* text)
{
    return Translate(QString::fromUtf8(text));
}

} // namespace

void showBinaryAudit(TAuditSheet& sheet, const QByteArray& auditBytes, const TAuditRecordTexts& record)
{
    const TBinaryAudit a(auditBytes);
    RenderAuditSheet(sheet, [&](TAuditSheet& s) {
        using W = TAuditSheetWriter;
        W w(s);
        const auto num = [&](int id) { return QString::number(a.value(id)); };
        TAuditCell& title = w.title(0, 0, record.vmModel, 12, false, W::kTitleBlue);
        title.style.underline = false;
        const auto label = [&](int row, const char* text, const QString& value) {
            w.put(0, row, binaryAuditTr(text), "ddnd", W::kWhite);
            w.put(2, row, value, "dddd", W::kWhite);
        };
        // Row 1 is taken by the code line only when id 10000 is present; everything below then
        // starts one row lower.
        int b = 1;
        if (a.has(10000)) {
            label(1, "Код ТА", num(10000));
            b = 2;
        }
        label(b, "Торговая точка", record.point);
        label(b + 1, "Дата и время", record.auditDt.isValid() ? InterfaceLocale().toString(record.auditDt, QLocale::ShortFormat)
                                                              : QString());
        label(b + 2, "Причина аудита", record.auditReason);
        label(b + 3, "Положение десятичной точки", num(74));
        const auto header = [&](int col, int row, const char* text, TAuditAlign align) {
            w.put(col, row, binaryAuditTr(text), "tttt", W::kPaleBlue, align).style.bold = true;
        };

        w.caption(b + 5, binaryAuditTr("ФИНАНСОВЫЙ АУДИТ"));
        header(0, b + 6, "Параметр", TAuditAlign::General);
        w.put(1, b + 6, QString(), "ntnt", W::kPaleBlue);
        w.put(2, b + 6, QString(), "ntnt", W::kPaleBlue);
        header(3, b + 6, "Значение", TAuditAlign::Center);
        const struct {
            const char* caption;
            int id;
        } money[] = {{"Сумма поступлений на карты", 20144}, {"Сумма списаний с карт", 20143}, {"Переплата", 20011}};
        for (int i = 0; i < 3; ++i) {
            const int row = b + 7 + i;
            // The open inner edges make columns 0 to 2 look like one wide cell with the value in
            // column 3.
            w.put(0, row, binaryAuditTr(money[i].caption), "ttnt", W::kWhite);
            w.put(1, row, QString(), "ntnt", W::kWhite);
            w.put(2, row, QString(), "ntnt", W::kWhite);
            w.put(3, row, num(money[i].id), "tttt", W::kWhite, TAuditAlign::Center);
        }

        const auto valueTable = [&](int at, const char* caption, int count, int valueId, int countId) {
            w.caption(at, binaryAuditTr(caption));
            header(0, at + 1, "Номинал", TAuditAlign::General);
            header(1, at + 1, "Количество", TAuditAlign::Center);
            for (int i = 0; i < count; ++i) {
                w.put(0, at + 2 + i, num(valueId + i), "ttnt", W::kPaleBlue, TAuditAlign::Center);
                w.put(1, at + 2 + i, num(countId + i), "tttt", W::kWhite, TAuditAlign::Center);
            }
        };
        // A table takes a caption row, a header row and count value rows. Four banknotes from b +
        // 11 end at b + 16 and six coins from b + 18 end at b + 25, which leaves one blank row
        // before the next caption. A changed count means moving the offsets that follow.
        valueTable(b + 11, "БАНКНОТЫ", 4, 82, 20006);
        valueTable(b + 18, "МОНЕТЫ", 6, 76, 20000);

        w.caption(b + 27, binaryAuditTr("СЧЕТЧИКИ ПРОДАЖ"));
        header(0, b + 28, "Продукт", TAuditAlign::Center);
        header(1, b + 28, "Цена", TAuditAlign::Center);
        header(2, b + 28, "Счётчик", TAuditAlign::Center);
        int row = b + 29;
        // Product k has its price under id k and its counter under 20012 + k. A product with
        // neither takes no row, so the table has no gaps; with only counter 20017 present, k = 5
        // gets a row whose price cell is empty.
        for (int k = 0; k < 72; ++k) {
            const bool price = a.has(k), counter = a.has(20012 + k);
            if (!price && !counter)
                continue;
            w.put(0, row, QString::number(BinaryAuditProductNumber(k)), "tttt", W::kPaleBlue, TAuditAlign::Center);
            w.put(1, row, price ? num(k) : QString(), "tttt", W::kWhite, TAuditAlign::Center);
            w.put(2, row, counter ? num(20012 + k) : QString(), "tttt", W::kWhite, TAuditAlign::Center);
            ++row;
        }
    });
}

} // namespace zx
