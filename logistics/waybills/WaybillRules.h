#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace zx {

// The rules of cars and waybills that need no window and no server: what the
// cards compute from the values they hold.

// The name a car is saved under: the one the user typed, or, when it is
// blank, the model's name, a blank and the number in double quotes.
QString carNameToSave(const QString& name, const QString& model, const QString& number);

// The delivery statuses and waybill statuses the windows rely on.
enum TDeliveryStatus { DeliveryPlanned = 1, DeliveryDone = 2, DeliveryCancelled = 3 };
enum TWaybillStatus { WaybillPlanned = 1, WaybillDone = 2, WaybillCancelled = 3 };

// What an order row of the waybill card looks like, as far as its colours go.
// The waybill ids are those the server keeps on the delivery order; an empty
// optional is an empty field.
struct TWaybillOrderRow {
    std::optional<qint64> fromWaybill;
    std::optional<qint64> toWaybill;
    std::optional<qint64> fromTrip;
    std::optional<qint64> toTrip;
};

struct TWaybillCellColours {
    // Invalid: the grid's own.
    QColor background;
    QColor font;
};

// The colours of the cell of column fieldName in an order row of the
// waybill waybillId: a trip cell whose loading (unloading) another waybill
// plans or did is silver; the whole row is red when it unloads before it
// loads and blue when it is on no trip at all.
TWaybillCellColours waybillOrderCellColours(const TWaybillOrderRow& row, qint64 waybillId, const QString& fieldName);

// The question the card asks before saving a posted waybill whose
// operations another waybill plans or did: the messages, one a line, and the
// closing sentence for one waybill or for several. Empty without messages.
QString waybillConflictQuestion(const QStringList& messages);

} // namespace zx
