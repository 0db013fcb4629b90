#pragma once

#include "core/services/StepFormats.h"
#include "core/wire/JValue.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zx {

// What the start of a task does with its two parameter texts: the task's own
// values (`tbStep.params`, document A, which goes with the start) and the
// server's list of the task (kind 41, document B, which says how each
// parameter is asked). No widgets here: the start dialog shows the rows and
// hands back what the user typed.

// A child element of A's root with the name, ignoring case; null when none.
QDomElement StepValueElement(const QDomElement& root, const QString& name);
// The text of a child element; empty when there is none.
QString StepChildText(const QDomElement& parent, const QString& child);

// The dialog path: some parameter of A is not hidden by the flag reader (an
// absent or empty `hidden` counts as shown).
bool StepStartAsksParams(const QDomElement& root);

// The text a typed value of kind 42 becomes, in the stored encoding of its
// kind: numbers in "." notation, dates and times as serials, null as empty.
QString StepEvaluatedText(const TJValue& value);

// One parameter of B that the dialog asks.
struct TStepStartRow {
    int paramIndex = 0; // into B
    TStepParam param;   // B's element
    QString text;       // the current value in the stored encoding
};

// The rows of the dialog in B's order: a parameter is asked when A has it
// with `hidden` "false", or A lacks it and B's `hidden` is "false". The
// current text comes from A's element when there is one, else from B's; an
// element holding an expression (flag reader) is worked out by evaluate.
std::vector<TStepStartRow> StepStartRows(const QDomElement& aRoot, const std::vector<TStepParam>& b,
                                         const std::function<TJValue(const QString&)>& evaluate);

// The row's shown text of a stored value, and back. Numbers, dates and times
// follow the locale; raises ConvertError for a text that is none.
QString StepStartShownDouble(const QString& stored, const QLocale& locale);
QString StepStartShownDateTime(const QString& stored, const QLocale& locale);
QString StepStartShownTime(const QString& stored, const QLocale& locale);
QDateTime StepStartDateTimeFromShown(const QString& shown, const QLocale& locale);

// What a row gives back on OK, by B's type: the text the row holds ("1"/"0"
// of a check row; the id of a "modal" row, "0" or empty for none; the ids of
// a "sqllist" row, one per line; the item text of a "combobox" row) turned
// into the stored encoding. Raises "Unknown field type ..." for a type the
// dialog does not know.
QString StepStartStoredValue(const TStepParam& b, const QString& rowText, const QLocale& locale);

// OK of the dialog: values[i] is the stored value of B's parameter i when it
// has a row, nullopt when it has none. A gets a `parameter` for each of B's
// parameters it lacks, copied from B; each asked one gets `isExpression` "0"
// and its value. A required asked parameter left without a value raises
// "Укажите значение параметра "%"." with its caption; a parameter without a
// row is not checked. A is then changed only up to that parameter.
void StepStartApply(QDomElement& aRoot, const std::vector<TStepParam>& b,
                    const std::vector<std::optional<QString>>& values);

} // namespace zx
