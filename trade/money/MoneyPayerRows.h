#pragma once

#include <QString>
#include <QStringList>

namespace zx {

class TInspectorView;

// The payer (recipient) rows of a money card: the category "rowPayer"
// (captioned payerCategory) stands directly before "rowPayment" (captioned
// paymentCategory) and holds, in the order of fields, the rows of the fields
// the kind shows; the other rows of fields are hidden, keeping their values,
// and the category itself is hidden when it holds none. The inspector
// redraws once; the row the user stands on stays current.
void ShowMoneyPayerRows(TInspectorView& inspector, const QString& payerCategory, const QString& paymentCategory,
                        const QStringList& fields, const QStringList& shown);

} // namespace zx
