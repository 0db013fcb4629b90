#pragma once

#include <QString>

#include <functional>

namespace zx {

class TDataSet;
class TJTable;
class TfmCard;

// The row work that entity handlers do on the detail pages of their cards.

// The table of the card's page with that caption; null when the card has no
// such page.
TJTable* CardPageTable(TfmCard& card, const QString& caption);

// How AppendMissingRows fills the row it appends for a reference row.
struct TMissingRows {
    QString keyField;   // takes the reference row's "id"; rows are matched on it
    QString nameField;  // shows the reference row's "name" (skipped when the page has no such field)
    QString ownerField; // ties the row to the card's record
    int ownerId = 0;    // set only when > 0: a new record's rows get it when the card saves
    QString checkField; // starts clear
};

// Lists every row of reference (fields "id" and "name") on the page: a row is
// appended and posted for each one the page has no row for, so that each
// shows up with a clear check box. The page's controls are disabled meanwhile
// and it goes back to its row. Returns how many rows were appended. A row
// whose post is refused is dropped and the error passed on; the rows appended
// before it stay.
int AppendMissingRows(TJTable& page, TDataSet& reference, const TMissingRows& rows);

// Runs work on every row of the page, as a command over the whole page needs:
// a pending edit is posted first, the sort is suspended and the controls are
// disabled meanwhile, and the focused row comes back by its id (the first row
// when it is gone). When work fails, the row it left in edit is cancelled, the
// page gets its order and row back all the same, and the error is passed on.
void ForEachPageRow(TJTable& page, const std::function<void(TJTable&)>& work);

// Sets a check column across the page (value 1) or clears it (value 0). Each
// row that differs is edited and posted on its own, so the per-row rules of
// the page's handlers run for it.
void SetCheckColumn(TJTable& page, const QString& field, int value);

} // namespace zx
