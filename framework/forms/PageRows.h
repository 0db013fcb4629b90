#pragma once

#include "core/wire/JValue.h"

#include <QString>
#include <QStringList>

namespace zx {

class GridLayoutModel;
class TDataSet;
class TDatabaseStructure;
class TFmInterface;
class TJTable;
class TSelection;

// The row work that the table page and the tree-list page share.

// Disables a dataset's controls for a scope, enabled again in every case.
class TControlsLock {
public:
    explicit TControlsLock(TDataSet& dataSet);
    ~TControlsLock();
    TControlsLock(const TControlsLock&) = delete;
    TControlsLock& operator=(const TControlsLock&) = delete;

private:
    TDataSet& m_dataSet;
};

// The current row copied into a new row: a pending edit is posted first;
// every stored field but the key takes the current row's value; the copy is
// posted, made current and left in edit state. Returns the copy's key, null
// on an empty table. Any error cancels the new row and is passed on.
TJValue CopyCurrentRow(TJTable& table);

// The fields a duplicate copies for a page's grid: every column bound to a
// field that is visible or may be customised, the key field of the lookup
// pair a column shows, and the destinations of a lookup column's
// dependent-fields text.
QStringList DuplicateFields(const GridLayoutModel& layout, const TSelection* selection);

// Every row of source appended to dest with the named fields (those that
// both tables store; never dest's key). With parentField set, a copy whose
// parent was copied too points to that parent's copy, so a duplicated tree
// keeps its shape instead of hanging under the source's rows. The source
// goes back to its row, dest to its first row.
void CopyRows(TJTable& dest, TJTable& source, const QStringList& fields, const QString& parentField = QString());

// The record history of the current row: the first entity interface whose
// form class is "TfmHistory" opens non-modally with "<table id>-<row id>".
// Nothing for a row not saved yet, a page without update table or a table
// the schema does not know.
void OpenRecordHistory(TDatabaseStructure* schema, const TSelection* selection, const TDataSet& table,
                       const TFmInterface* pageInterface);
// Whether the schema marks the selection's update table as keeping history.
bool KeepsHistory(TDatabaseStructure* schema, const TSelection* selection);

} // namespace zx
