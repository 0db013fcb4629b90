#pragma once

#include "core/services/StepFormats.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

// One parameter as the task card edits it: the type's metadata with the
// task's own values laid over it.
struct TStepCardRow {
    int id = 0; // index of the parameter in the type's metadata
    QString name;
    QString caption;
    QString band;
    QString type;
    QString value;
    QString expression;
    int isExpression = 0;
    int hidden = 1;
    QString modalFI;
    QString modalField;
    QString modalFilter;
    QString modalValue; // the names kept beside a "modal", "sqllist" or "combobox" value
    QString descr;
    QString valueExpression; // what the grid shows
};

// A row per metadata parameter in its order, each taking the task's stored
// values of the same name (letter case aside); values of a name the type no
// longer has are left out, so the next save drops them.
std::vector<TStepCardRow> StepCardRows(const std::vector<TStepParam>& metadata, const QString& paramsXml);
// What the card stores in `tbStep.params`.
QString StepCardParamsText(const std::vector<TStepCardRow>& rows);
// The grid's text of a row: the expression when it holds one, else its value.
QString StepCardRowText(const TStepCardRow& row, QChar decimal);
// True for the "sqllist" and "modal" type keywords, any letter case.
bool StepCardNamesKept(const QString& type);

// Qt's input mask for a parameter's edit mask (lower case): its mask
// characters mapped, every other character taken literally.
QString StepInputMask(const QString& mask);

// A start time as "hh:mm": blanks read as 0; hours above 23 or minutes above
// 59 raise "Неверное время.".
QString StepCardTimeChecked(const QString& text);
// The start times the card keeps: sorted, without repeats, joined by ", ".
QString StepCardTimesText(const QStringList& times);

} // namespace zx
