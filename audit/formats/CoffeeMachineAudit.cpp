/*
 * Decodes a binary counter audit into a record list and a 40-entry drink table, then lays both out
 * on a four-column sheet. The constructor makes one pass over the bytes, keeping each complete
 * record and also spreading the drink records over the table. The display function decodes first
 * and draws inside the callback it gives to RenderAuditSheet: captions, drink counters, then
 * machine parameters. Drink rows are fixed at 40, with 0 for a drink the audit does not mention,
 * while parameter rows follow the order of the records.
 */
#include "audit/formats/CoffeeMachineAudit.h"

#include "audit/formats/AuditSheet.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Translate.h"

#include <QLocale>

namespace zx {

TCoffeeMachineAudit::TCoffeeMachineAudit(const QByteArray& audit)
{
    const auto* b = reinterpret_cast<const unsigned char*>(audit.constData());
    records.reserve(size_t(audit.size() / 18));
    // Tests the bytes that remain, so 40 bytes give records at 0 and 18 and the last 4 are
    // dropped.
    for (qsizetype p = 0; audit.size() - p >= 18; p += 18) {
        Record r;
        r.type = b[p];
        r.sub = b[p + 1];
        for (int i = 0; i < 4; ++i) {
            // Least significant byte first: 01 02 00 00 is 513. Each byte is widened to quint32
            // before the shift, since shifting a promoted int by 24 could reach its sign bit.
            const unsigned char* v = b + p + 2 + 4 * i;
            r.numbers[size_t(i)] = quint32(v[0]) | quint32(v[1]) << 8 | quint32(v[2]) << 16 | quint32(v[3]) << 24;
        }
        // The limit on sub keeps the index inside the table: 9 + 10 * 3 = 39. A record with sub 3
        // sets entries 3, 13, 23 and 33, that is drinks 4, 14, 24 and 34.
        if (r.type == 2 && r.sub <= 9)
            for (int i = 0; i < 4; ++i)
                drinks[size_t(r.sub + 10 * i)] = r.numbers[size_t(i)];
        records.push_back(r);
    }
}

namespace {

QString coffeeAuditTr(const char* text)
{
    return Translate(QString::fromUtf8(text));
}

} // namespace

void showCoffeeMachineAudit(TAuditSheet& sheet, const QByteArray& auditBytes, const TAuditRecordTexts& record)
{
    const TCoffeeMachineAudit a(auditBytes);
    RenderAuditSheet(sheet, [&](TAuditSheet& s) {
        using W = TAuditSheetWriter;
        W w(s);
        for (int c = 0; c < 4; ++c)
            w.columnPixels(c, c % 2 ? 150 : 130);
        w.title(0, 0, record.vmModel, 10, true, W::kBlue);
        // An invalid audit date leaves its cell empty.
        const struct {
            const char* label;
            QString value;
        } labels[] = {
            {"Серийный номер", record.serialNumber},
            {"Торговая точка", record.point},
            {"Местоположение", record.location},
            {"Дата аудита",
             record.auditDt.isValid() ? InterfaceLocale().toString(record.auditDt, QLocale::ShortFormat) : QString()},
            {"Причина аудита", record.auditReason},
        };
        for (int i = 0; i < 5; ++i) {
            w.put(0, i + 1, coffeeAuditTr(labels[i].label), "dddd", W::kWhite);
            w.put(1, i + 1, labels[i].value, "dddd", W::kWhite);
        }
        w.put(0, 7, coffeeAuditTr("Напиток"), "mmmm", W::kPaleBlue, TAuditAlign::Center);
        w.put(1, 7, coffeeAuditTr("Счётчик"), "mmmm", W::kPaleBlue, TAuditAlign::Center);
        for (int d = 0; d < 40; ++d) {
            // The drinks take rows 8 to 47, which keeps them clear of the parameter heading at row
            // 50; a longer table would have to move that row too.
            const int row = 8 + d;
            const bool first = d == 0, last = d == 39;
            w.put(0, row, QString::number(d + 1), first ? "mmtt" : last ? "mttm" : "mttt", W::kWhite);
            w.put(1, row, QString::number(a.drinks[size_t(d)]), first ? "tmmt" : last ? "ttmm" : "ttmt", W::kWhite);
        }
        w.put(0, 50, coffeeAuditTr("Параметр"), "ttnt", W::kPaleBlue);
        w.put(1, 50, QString(), "nttt", W::kPaleBlue, TAuditAlign::Center);
        w.put(2, 50, coffeeAuditTr("Сбрасываемый"), "tttt", W::kPaleBlue, TAuditAlign::Center);
        w.put(3, 50, coffeeAuditTr("Несбрасываемый"), "tttt", W::kPaleBlue, TAuditAlign::Center);
        int row = 51;
        // A type without a caption goes on to the next record before row is advanced, so skipped
        // records leave no gap.
        for (const TCoffeeMachineAudit::Record& r : a.records) {
            const char* caption = nullptr;
            switch (r.type) {
            case 3: caption = "Циклы"; break;
            case 4:
                caption = r.sub != 0 ? "Время работы левой кофемолки, с." : "Время работы правой кофемолки, с.";
                break;
            case 5: caption = "Вода"; break;
            case 6: caption = "Количество выдач пара"; break;
            case 7: caption = "Использованная вода, 0,1 л."; break;
            case 8: caption = "Чистки"; break;
            default: continue;
            }
            w.put(0, row, coffeeAuditTr(caption), "ttnt", W::kWhite);
            w.put(1, row, QString(), "nttt", W::kWhite);
            // Only the first two of the four numbers are shown, and as signed values: FFFFFFFF
            // appears as -1, whereas the drink counters above are printed unsigned.
            w.put(2, row, QString::number(qint32(r.numbers[0])), "tttt", W::kWhite);
            w.put(3, row, QString::number(qint32(r.numbers[1])), "tttt", W::kWhite);
            ++row;
        }
    });
}

} // namespace zx
