#include "fleet/documents/DocumentServices.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"

#include <QStringList>

namespace zx {

namespace {

constexpr int kGoodsSnapshotContainers = 17;
const QChar kGoodsSnapshotTab(9);
const QChar kGoodsSnapshotCr(13);

QString goodsSnapshotText(const TJTable& t, const QString& name)
{
    const TField* f = t.findField(name);
    return f ? f->displayText() : QString();
}

// The values as the user sees them, separated by blanks.
QString goodsSnapshotJoined(const TJTable& t, std::initializer_list<const char*> names)
{
    QStringList parts;
    for (const char* name : names)
        parts << goodsSnapshotText(t, QLatin1String(name));
    return parts.join(QLatin1Char(' '));
}

bool goodsSnapshotIsSnack(const TJTable& t)
{
    const TField* f = t.findField(QStringLiteral("isSnack"));
    return f && !f->isNull() && f->asInteger() == 1;
}

// Walks every row of the table in its own order without losing the user's
// row or sort; an empty or closed table adds nothing.
template <class Row>
void goodsSnapshotEachRow(TJTable& t, Row row)
{
    if (!t.active())
        return;
    if (t.isEditing())
        t.post();
    t.pushPosition();
    try {
        for (t.first(); !t.eof(); t.next())
            row();
    } catch (...) {
        t.popPosition();
        throw;
    }
    t.popPosition();
}

} // namespace

QString getGoodsSettingsAndMoving(TJTable& sales, TJTable& consumables)
{
    QString cells, containers, cellMoves, containerMoves;
    goodsSnapshotEachRow(sales, [&] {
        const bool snack = goodsSnapshotIsSnack(sales);
        const QString head = goodsSnapshotJoined(sales, {"cell", "isSnack"}) + QLatin1Char(' ');
        cells += head + goodsSnapshotText(sales, QStringLiteral("new_nomenclature_id")) + QLatin1Char(' ');
        if (snack) {
            cells += goodsSnapshotText(sales, QStringLiteral("snack_volume"));
        } else {
            QStringList recipe;
            for (int n = 1; n <= kGoodsSnapshotContainers; ++n)
                recipe << goodsSnapshotText(sales, QStringLiteral("bev_new_container_%1").arg(n));
            cells += recipe.join(QLatin1Char(' '));
        }
        cells += kGoodsSnapshotTab;
        cellMoves += head;
        if (snack)
            cellMoves += goodsSnapshotJoined(sales, {"cell", "snack_old_posting_quantity", "snack_out_quantity",
                                                     "snack_complaint_quantity", "total_quantity",
                                                     "snack_new_posting_quantity", "snack_in_quantity",
                                                     "new_keepingTime"});
        else
            cellMoves += goodsSnapshotText(sales, QStringLiteral("total_quantity"));
        cellMoves += kGoodsSnapshotTab;
    });
    goodsSnapshotEachRow(consumables, [&] {
        containers += goodsSnapshotJoined(consumables, {"container_no", "new_containerType_id", "new_nomenclature_id",
                                                        "new_gram_receipt", "volume", "min_volume"})
                      + kGoodsSnapshotTab;
        containerMoves += goodsSnapshotJoined(consumables, {"container_no", "old_posting_quantity", "out_quantity",
                                                            "new_posting_quantity", "in_quantity", "in_coeff"})
                          + kGoodsSnapshotTab;
    });
    return cells + kGoodsSnapshotCr + containers + kGoodsSnapshotCr + cellMoves + kGoodsSnapshotCr + containerMoves;
}

int compareGoodsSnapshots(const QString& before, const QString& after)
{
    if (before == after)
        return 0;
    // Line breaks of any convention end a block, as the stored texts may
    // have passed through an editor or the settings file.
    const auto blocks = [](const QString& text) {
        QString unified = text;
        unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(kGoodsSnapshotCr, QLatin1Char('\n'));
        QStringList lines = unified.split(QLatin1Char('\n'));
        if (unified.endsWith(QLatin1Char('\n')))
            lines.removeLast();
        while (lines.size() < 4)
            lines << QString();
        return lines;
    };
    const QStringList a = blocks(before), b = blocks(after);
    int result = 0;
    if (a[0] != b[0] || a[1] != b[1])
        result |= 1;
    if (a[2] != b[2] || a[3] != b[3])
        result |= 2;
    return result;
}

} // namespace zx
