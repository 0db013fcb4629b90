#pragma once

#include <QString>

class QWidget;

namespace zx {

class TDataSet;

// The dialog behind a payment-module Button row (the same on a terminal's
// card and a template's): it is given the record's value, shown modally, and
// on OK the record, put into edit when it is only browsed, takes the result.
// False when the field is none of those rows.
bool pmParamButtonClick(TDataSet& record, const QString& fieldName, QWidget* parent);

} // namespace zx
