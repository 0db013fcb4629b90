/*
 * Prepares the parameters a task start asks for and writes the answers back. StepStartRows picks
 * the asked ones and works out their current text; the StepStartShown functions turn stored
 * numbers and dates into locale text, StepStartStoredValue turns a row's text back, and
 * StepStartApply puts the results into A. QDomElement is a handle on a shared tree, so edits made
 * through a local element reach A itself.
 */
#include "tasks/steps/StepStart.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QDateTime>
#include <QTime>

namespace zx {

namespace {

const QString kParameter = QStringLiteral("parameter");

QString lowerType(const TStepParam& p)
{
    return p.type.toLower();
}

// The locale's formats without a time zone: a serial has none.
QString dateFormat(const QLocale& locale)
{
    return locale.dateFormat(QLocale::ShortFormat);
}

QString longTimeFormat(const QLocale& locale)
{
    // A format "h:mm:ss t" becomes "h:mm:ss". The trim matters because StepStartDateTimeFromShown
    // strips the outer blanks of the text it matches against this format.
    QString f = locale.timeFormat(QLocale::LongFormat);
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

void setChildText(QDomElement& parent, const QString& child, const QString& text)
{
    QDomDocument doc = parent.ownerDocument();
    QDomElement e = parent.firstChildElement(child);
    if (e.isNull()) {
        e = doc.createElement(child);
        parent.appendChild(e);
    }
    // Clears all former content first, so the new text replaces it; an empty text leaves the
    // element in place with no text node.
    while (!e.firstChild().isNull())
        e.removeChild(e.firstChild());
    if (!text.isEmpty())
        e.appendChild(doc.createTextNode(text));
}

} // namespace

QDomElement StepValueElement(const QDomElement& root, const QString& name)
{
    // The first match wins, and the element's own tag is not looked at.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (StepChildText(e, QStringLiteral("name")).compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

QString StepChildText(const QDomElement& parent, const QString& child)
{
    return parent.firstChildElement(child).text();
}

bool StepStartAsksParams(const QDomElement& root)
{
    // One shown parameter is enough. This test is wider than that of StepStartRows, which wants
    // the literal "false", so a true answer can still lead to no rows.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (!StepFlag(StepChildText(e, QStringLiteral("hidden"))))
            return true;
    return false;
}

QString StepEvaluatedText(const TJValue& value)
{
    // Null, dates and booleans are settled first by their kind, so true gives "1"; the numeric
    // tests and plain text follow for the rest.
    switch (value.type()) {
    case TJValueType::Null:
        return {};
    case TJValueType::DateTime:
        return StepNumberText(value.toDays());
    case TJValueType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        break;
    }
    if (value.isFloat())
        return StepNumberText(value.toDouble());
    if (value.isInteger())
        return QString::number(value.toInt64());
    return value.toString();
}

std::vector<TStepStartRow> StepStartRows(const QDomElement& aRoot, const std::vector<TStepParam>& b,
                                         const std::function<TJValue(const QString&)>& evaluate)
{
    std::vector<TStepStartRow> rows;
    for (size_t i = 0; i < b.size(); ++i) {
        const TStepParam& p = b[i];
        const QDomElement a = StepValueElement(aRoot, p.name);
        // When A has the element, B's flag is ignored. An element without `hidden` gives an empty
        // text, which is not "false", so it is not asked.
        const bool asked = a.isNull() ? !p.hidden
                                      : StepChildText(a, QStringLiteral("hidden"))
                                                .compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
        if (!asked)
            continue;
        TStepStartRow row;
        row.paramIndex = int(i);
        row.param = p;
        bool isExpression = p.isExpression;
        QString expression = p.expression;
        QString value = p.value;
        // A's element replaces all three together, even with empty texts, so B's expression never
        // mixes with A's value.
        if (!a.isNull()) {
            isExpression = StepFlag(StepChildText(a, QStringLiteral("isExpression")));
            expression = StepChildText(a, QStringLiteral("expression"));
            value = StepChildText(a, QStringLiteral("value"));
        }
        // evaluate runs only for asked rows that hold an expression, and whatever it raises ends
        // the whole call.
        row.text = isExpression ? StepEvaluatedText(evaluate(expression)) : value;
        rows.push_back(std::move(row));
    }
    return rows;
}

QString StepStartShownDouble(const QString& stored, const QLocale& locale)
{
    if (stored.trimmed().isEmpty())
        return {};
    QLocale plain = locale;
    // Without group separators and with 15 significant digits, 1234567.5 shows as "1234567.5"
    // where the locale has a decimal point, and 0.30000000000000004 shows as "0.3".
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(StepNumberFromText(stored), 'g', 15);
}

QString StepStartShownDateTime(const QString& stored, const QLocale& locale)
{
    if (stored.trimmed().isEmpty())
        return {};
    const QDateTime dt = StepDateTimeFromText(stored);
    QString text = locale.toString(dt.date(), dateFormat(locale));
    // Midnight shows as the date alone, which StepStartDateTimeFromShown reads back as midnight.
    if (dt.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(dt.time(), longTimeFormat(locale));
    return text;
}

QString StepStartShownTime(const QString& stored, const QLocale& locale)
{
    if (stored.trimmed().isEmpty())
        return {};
    return locale.toString(StepDateTimeFromText(stored).time(), longTimeFormat(locale));
}

QDateTime StepStartDateTimeFromShown(const QString& shown, const QLocale& locale)
{
    const QString text = shown.simplified();
    const QString date = dateFormat(locale);
    const QString time = longTimeFormat(locale);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat).remove(QLatin1Char('t')).trimmed();
    // A format has to match the whole text, so the tries can go from the fullest down: date with
    // long or short time, date alone, then time alone.
    for (const QString& f : {date + QLatin1Char(' ') + time, date + QLatin1Char(' ') + shortTime}) {
        const QDateTime dt = locale.toDateTime(text, f);
        if (dt.isValid())
            return dt;
    }
    const QDate d = locale.toDate(text, date);
    if (d.isValid())
        return QDateTime(d, QTime(0, 0));
    // 1899-12-30 is day zero of OLE-style date serials, so a bare time carries no whole days.
    for (const QString& f : {time, shortTime}) {
        const QTime t = locale.toTime(text, f);
        if (t.isValid())
            return QDateTime(QDate(1899, 12, 30), t);
    }
    throw ConvertError(QStringLiteral("\"%1\" is not a valid date and time.").arg(shown.left(100)));
}

QString StepStartStoredValue(const TStepParam& b, const QString& rowText, const QLocale& locale)
{
    const QString type = lowerType(b);
    if (type == u"string" || type == u"folder" || type == u"memo" || type == u"script" || type == u"integer"
        || type == u"checkbox")
        return rowText;
    if (type == u"double") {
        if (rowText.trimmed().isEmpty())
            return {};
        bool ok = false;
        QLocale plain = locale;
        const double v = plain.toDouble(rowText.trimmed(), &ok);
        if (!ok)
            throw ConvertError(QStringLiteral("\"%1\" is not a valid floating point value.").arg(rowText.left(100)));
        return StepNumberText(v);
    }
    if (type == u"date" || type == u"datetime" || type == u"time") {
        if (rowText.trimmed().isEmpty())
            return {};
        return StepDateTimeText(StepStartDateTimeFromShown(rowText, locale));
    }
    if (type == u"modal") {
        const QString id = rowText.trimmed();
        // An empty result for "0" lets StepStartApply count an unchosen record as missing when the
        // parameter is required.
        return id.isEmpty() || id == u"0" ? QString() : id;
    }
    if (type == u"sqllist")
        return rowText;
    if (type == u"combobox")
        return StepComboId(b, rowText);
    throw Error(QStringLiteral("Unknown field type %1 (TfmStepParamDialog.btOkClick).").arg(b.type));
}

void StepStartApply(QDomElement& aRoot, const std::vector<TStepParam>& b,
                    const std::vector<std::optional<QString>>& values)
{
    QDomDocument doc = aRoot.ownerDocument();
    for (size_t i = 0; i < b.size(); ++i) {
        const TStepParam& p = b[i];
        QDomElement a = StepValueElement(aRoot, p.name);
        // Only these four children are copied; `hidden` and the rest of B's description stay out
        // of A.
        if (a.isNull()) {
            a = doc.createElement(kParameter);
            aRoot.appendChild(a);
            setChildText(a, QStringLiteral("name"), p.name);
            setChildText(a, QStringLiteral("value"), p.value);
            setChildText(a, QStringLiteral("expression"), p.expression);
            setChildText(a, QStringLiteral("isExpression"),
                         p.isExpression ? QStringLiteral("true") : QStringLiteral("false"));
        }
        // A missing entry differs from an empty one: nullopt skips the parameter, while an empty
        // string is stored and fails the required check.
        if (i >= values.size() || !values[i])
            continue; // no row: left as the task keeps it, and not checked
        // The row's value takes over from any expression for this start; the old expression text
        // stays in its own element.
        setChildText(a, QStringLiteral("isExpression"), QStringLiteral("0"));
        setChildText(a, QStringLiteral("value"), *values[i]);
        if (!p.required)
            continue;
        const QString isExpression = StepChildText(a, QStringLiteral("isExpression"));
        const bool expression = isExpression == u"true";
        if ((!expression && StepChildText(a, QStringLiteral("value")).isEmpty())
            || (expression && StepChildText(a, QStringLiteral("expression")).isEmpty()))
            RaiseErrorFmt(QStringLiteral("Укажите значение параметра \"%\"."), {p.caption});
    }
}

} // namespace zx
