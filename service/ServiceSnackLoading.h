#pragma once

#include "core/wire/JValue.h"

#include <QDate>
#include <QString>

#include <vector>

namespace zx {

class TServiceQuerySource;

// One batch of goods loaded into a snack cell: how many, and until when they
// keep (invalid date: no expiry date).
struct TSnackBatch {
    int quantity = 0;
    QDate keepingTime;
};

// The stored split of a cell's loading: one line per batch, the quantity, a
// TAB, the expiry date as ddmmyyyy or nothing, a CR. An empty text has no
// batch. A line that cannot be read (no TAB, a quantity or a date that is not
// a number, a date that does not exist) raises a conversion error; nothing is
// returned then.
std::vector<TSnackBatch> readSnackBatchText(const QString& text);

// What the cell loading dialog writes back from its rows.
struct TSnackLoading {
    int quantity = 0;
    // Null when the cell holds one batch without a date, or nothing.
    TJValue text;
};
// One undated row is the quantity alone; otherwise the rows above 0 are
// summed and written in order.
TSnackLoading writeSnackBatchText(const std::vector<TSnackBatch>& rows);

// The rows the dialog starts from: the stored batches, or one undated row of
// the loaded quantity when there is no text.
std::vector<TSnackBatch> snackDialogRows(const QString& text, int loadedQuantity);

// "Загрузить снеки": what fills the cell up to its capacity beside what stays
// in it (a negative rest counts as none) and what is taken into stock.
int snackLoadToCapacity(int volume, int newBegin, int posting);
// "Оприходовать снеки": the free room taken into stock beside the rest and
// the loading.
int snackPostToCapacity(int volume, int newBegin, int loaded);

// The expiry date of goods kept keepingDays from the document's day, moved by
// shift days; the time of day does not count.
QDate snackKeepingDate(const QDateTime& docDt, int keepingDays, int shift);

// The expiry date of the goods item at the document's date: null for no item
// or an item not kept.
TJValue getKeepingTime(TServiceQuerySource& source, qint64 nomenclatureId, int shift, const TJValue& docDt);

// The price of the goods item of the price type at the date in the currency:
// null, never 0, when it has none.
TJValue getNomenclaturePrice(TServiceQuerySource& source, const TJValue& nomenclatureId, const TJValue& priceTypeId,
                             const TJValue& dt, const TJValue& currencyId);

// Settings 1021 and 1022 as the snack actions read them: the expiry dates
// are filled automatically, and moved by so many days (0 when empty; not a
// whole number raises the conversion error).
struct TSnackKeepingSettings {
    bool automatic = false;
    int shift = 0;
};
TSnackKeepingSettings snackKeepingSettings(const QString& setting1021, const QString& setting1022);

} // namespace zx
