/*
 * Turns a task's parameters into the rows its card edits and back into the text it stores.
 * StepCardRows lays the stored values over the type's metadata, and StepCardParamsText writes the
 * rows out again. The mask and time helpers work on plain text and need no rows.
 */
#include "tasks/steps/StepCardRows.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <algorithm>

namespace zx {

std::vector<TStepCardRow> StepCardRows(const std::vector<TStepParam>& metadata, const QString& paramsXml)
{
    // A copy, since ApplyStepValues writes the stored values into the list it is given.
    std::vector<TStepParam> params = metadata;
    ApplyStepValues(params, ReadStepValues(paramsXml));
    std::vector<TStepCardRow> rows;
    rows.reserve(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const TStepParam& p = params[i];
        TStepCardRow r;
        r.id = int(i);
        r.name = p.name;
        r.caption = p.caption;
        r.band = p.group;
        r.type = p.type;
        r.value = p.value;
        r.expression = p.expression;
        r.isExpression = p.isExpression ? 1 : 0;
        r.hidden = p.hidden ? 1 : 0;
        r.modalFI = p.modalFI;
        r.modalField = p.modalField;
        r.modalFilter = p.modalFilter;
        r.descr = p.descr.trimmed();
        rows.push_back(r);
    }
    return rows;
}

QString StepCardParamsText(const std::vector<TStepCardRow>& rows)
{
    std::vector<TStepValue> values;
    values.reserve(rows.size());
    // Value and expression are both written, whichever is in force, so switching a row between
    // them loses neither. A flag counts as set only at exactly 1.
    for (const TStepCardRow& r : rows)
        values.push_back({r.name, r.value, r.expression, r.isExpression == 1, r.hidden == 1});
    return WriteStepValues(values);
}

QString StepCardRowText(const TStepCardRow& row, QChar decimal)
{
    if (row.isExpression == 1)
        return StepExpressionText(row.expression);
    return StepParamDisplayText(row.type, row.value, row.modalValue, decimal);
}

bool StepCardNamesKept(const QString& type)
{
    return type.compare(QLatin1String("sqllist"), Qt::CaseInsensitive) == 0 ||
           type.compare(QLatin1String("modal"), Qt::CaseInsensitive) == 0;
}

QString StepInputMask(const QString& mask)
{
    QString out;
    for (QChar c : mask) {
        switch (c.unicode()) {
        case 'c': out += QLatin1Char('x'); break;
        case 'l': out += QLatin1Char('a'); break;
        case 'a': out += QLatin1Char('n'); break;
        // The two digits trade places: in Qt's mask 9 demands a digit and 0 merely permits one. So
        // "99:99" comes out as "00\:00", its colon escaped as a literal.
        case '0': out += QLatin1Char('9'); break;
        case '9': out += QLatin1Char('0'); break;
        case '>': case '<': case '!': out += c; break;
        default:
            out += QLatin1Char('\\');
            out += c;
            break;
        }
    }
    return out;
}

QString StepCardTimeChecked(const QString& text)
{
    // The mask "99:99" leaves blanks where nothing was typed.
    QString t = text;
    if (t.size() != 5 || t[2] != QLatin1Char(':'))
        throw Error(Translate(QStringLiteral("Неверное время.")));
    // " 7: 5" becomes "07:05", while "7 :05" becomes "70:05" and fails the hour check below.
    for (int i : {0, 1, 3, 4}) {
        if (t[i] == QLatin1Char(' ') || t[i] == QLatin1Char('_'))
            t[i] = QLatin1Char('0');
        // isDigit alone would accept the digits of other scripts; the bound '9' shuts them out.
        if (!t[i].isDigit() || t[i].unicode() > '9')
            throw Error(Translate(QStringLiteral("Неверное время.")));
    }
    if (t.left(2).toInt() > 23 || t.mid(3, 2).toInt() > 59)
        throw Error(Translate(QStringLiteral("Неверное время.")));
    return t;
}

QString StepCardTimesText(const QStringList& times)
{
    QStringList sorted = times;
    // Text order is time order for zero-padded "hh:mm", and std::unique drops only adjacent
    // repeats, so the sort comes first: "18:00", "09:30", "18:00" gives "09:30, 18:00".
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    sorted.removeAll(QString());
    return sorted.join(QStringLiteral(", "));
}

} // namespace zx
