#pragma once

#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/InspectorLayoutModel.h"

#include <QString>

#include <vector>

class QWidget;

namespace zx {

class TDatabaseStructure;
class TFmInterface;
class TInspectorView;

// The widest a column is built; the user may widen it later.
constexpr int kMaxBuiltColumnWidth = 200;

// Builds one grid or tree-list column for a selection column and returns its
// index. caption "Цена | Продажи" puts the column into the band "Продажи"
// (found ignoring case, else band 0 when it has no caption yet, else a new
// band); "Цена ^ 2" into band 2. kind is an editor kind word ("" plain,
// "Date", "Modal", ...); summaryType the footer summary (0 none, 1 sum,
// 2 minimum, 3 maximum, 4 count, 5 average) with its display format;
// fmInterface and modalSD serve the chooser kinds. defaultWidth is the width
// the column would have by itself; it is cut to kMaxBuiltColumnWidth.
// Raises zx::Error for a band index out of range, an unknown kind and a
// malformed modalSD; nothing is added then.
int AddColumn(GridLayoutModel& grid, const QString& fieldName, const QString& caption,
              const QString& kind = QString(), int summaryType = 0, const QString& format = QString(),
              TFmInterface* fmInterface = nullptr, const QString& modalSD = QString(), int defaultWidth = 64);

// Gives the image column fieldName its pictures and the values that show
// them; raises when the layout has no such column.
void SetImageColumn(GridLayoutModel& grid, const QString& fieldName, const QList<QIcon>& images,
                    const QList<TImageChoice>& choices, bool descriptions = true);

// The row-state picture column of lists and table pages (folder, deletion
// mark) shows no caption and keeps a narrow width of its own.
constexpr int kPictureColumnWidth = 30;
void MakePictureColumn(GridLayoutModel::Column& column);

// Builds one inspector row and returns its index; "Дата | Документ" puts it
// under the category "Документ", the last one of that caption (ignoring case)
// or a new one.
int AddInspectorField(InspectorLayoutModel& inspector, const QString& fieldName, const QString& caption,
                      const QString& kind = QString(), TFmInterface* fmInterface = nullptr,
                      const QString& modalSD = QString());
// The row under categoryRow (-1: at the top level), after the category's
// other rows. Raises "Unknown FieldType: "<kind>" (Common.AddChildField_).".
int AddChildField_(InspectorLayoutModel& inspector, int categoryRow, const QString& caption,
                   const QString& fieldName, const QString& kind = QString(), TFmInterface* fmInterface = nullptr,
                   const QString& modalSD = QString());
// A new top-level category row.
int AddCategoryRow(InspectorLayoutModel& inspector, const QString& caption);

// A card's field row: built into layout, shown in view under its category
// (made when missing) and kept in rows by the view's row id; required rows
// are marked. Returns the view's row id.
int AddCardField(TInspectorView& view, InspectorLayoutModel& layout, std::vector<InspectorLayoutModel::Row>& rows,
                 const QString& fieldName, const QString& caption, const QString& kind, TFmInterface* fmInterface,
                 bool required, const QString& modalSD);

// Lets the user pick one record of tableName in the list of templ, shown
// modally; where restricts the rows. True when the chosen id differs from the
// one passed in; id and name then hold the choice, else they stay as they
// were; a choice the user cleared gives 0 and an empty name. form is the form or frame asking (it names the chooser's settings).
// The name field is sized as the schema gives it, when a schema is given, so
// that long names come back whole.
bool ChooseModalValue(TFmInterface* templ, QWidget* form, const QString& tableName, const QString& nameField,
                      const QString& where, const QString& caption, int& id, QString& name,
                      TDatabaseStructure* schema = nullptr);

} // namespace zx
