#pragma once

#include "framework/grid/GridLayoutModel.h"

#include "core/wire/JValue.h"

#include <QDateTime>
#include <QDomElement>
#include <QString>
#include <QStringList>

#include <functional>

namespace zx {

class TField;
class TInspectorView;
class TJClient;
class TJTable;
class TSelection;

// ---- The templates of new records a user keeps per entity.
//
// Values are stored in forms that read back the same whatever the user's
// locale: numbers with ".", dates and times ISO. Templates written in the
// locale's own forms ("12,5", "15.01.2024 14:00") are still read.

// The text a field's value is stored under; empty for a null value.
QString AutoInfillValueText(const TField& field);
// Sets the field from stored text (either form); raises zx::Error for text
// the field cannot take. todayForTimeOnly: a date-time holding only a time
// of day (its date 30.12.1899, or a bare time) becomes today at that time.
void SetAutoInfillValue(TField& field, const QString& text, bool todayForTimeOnly = false);
// Reads a stored date-time; a bare time of day gets the date 30.12.1899.
bool ParseAutoInfillDateTime(const QString& text, QDateTime& out);

// The element a template lives in: "autoInfill" under the entity interface
// named interfaceName + "_AUTOINFILL" (created empty when missing).
QDomElement AutoInfillElement(const QString& interfaceName);
QString AutoInfillInterfaceName(const QString& interfaceName);

// The display value of a lookup read again by its stored id. The id travels
// as a parameter, never inside the statement. False when no row has it.
// joinAlias: the table is given an alias (the page rows' "Main"); condition,
// when not empty, is added with "and".
bool ReadAutoInfillLookup(TJClient& client, const QString& resultField, const QString& table,
                          const QString& keyField, const QString& storedId, TJValue& out,
                          const QString& joinAlias = QString(), const QString& condition = QString());

// The name a field's value is stored under: the id field of the lookup pair
// the field is the name of, else the field itself.
QString AutoInfillStoredName(const TSelection* sel, const QString& fieldName);

// Rows of a table page: each row a "record" child of tableElement with one
// child per column named as AutoInfillStoredName says, only non-empty
// values; the current row is kept.
void SaveAutoInfillRows(TJTable& table, const TSelection* sel, const QStringList& columns, QDomElement tableElement);
// Appends a row per "record" and sets the columns; a lookup column reads its
// display value again (with its condition, the row's fields filled in).
void LoadAutoInfillRows(TJTable& table, const TSelection* sel, const QStringList& columns,
                        const QDomElement& tableElement, TJClient* client);

// Hides every read-only row of the inspector, then every category left
// without a visible row under it.
void HideReadOnlyRows(TInspectorView& inspector);
// Hides every column readOnly names and forbids customizing it, then hides
// and forbids customizing every band left without a visible column.
void HideReadOnlyColumns(GridLayoutModel& layout, const std::function<bool(const GridLayoutModel::Column&)>& readOnly);

} // namespace zx
