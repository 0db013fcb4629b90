/*
 * Turns the XML of a task's parameters, their values and its timetable into structures and back,
 * and converts single stored texts to numbers, dates, lists and display text. The parameter and
 * value readers share one path: size check, parse, count check, then a structure per child
 * element; ApplyStepValues lays separately read values over the parameters. Their writers go
 * through TWriter, while the timetable, kept in the attributes of one element, has its own reader
 * and writer. Malformed or oversized text raises Error or ConvertError, but several optional
 * figures fall back to a default instead.
 */
#include "core/services/StepFormats.h"

#include "core/text/Error.h"
#include "core/text/Format.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/XmlElement.h"
#include "core/wire/JValue.h"

#include <QRegularExpression>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

constexpr int kExpressionShown = 250;

void checkSize(const QString& xml)
{
    if (xml.size() > kMaxStepTextChars)
        throw Error(QStringLiteral("Текст параметров задачи слишком велик: %1 символов при допустимых %2.")
                        .arg(xml.size())
                        .arg(kMaxStepTextChars));
}

// The root of a text; a blank text has none.
bool parseRoot(const QString& xml, TXmlElement& root)
{
    checkSize(xml);
    // Callers take false as an empty list; root is then left as it was. The root's name is not
    // checked, so parameters and params are both read.
    if (xml.trimmed().isEmpty())
        return false;
    root = TXmlElement::parse(xml);
    return true;
}

// A count equal to cap still passes. Loops that build a list call this after each push, so they
// stop at the first element too many.
void checkCount(size_t count, int cap)
{
    if (count > size_t(cap))
        throw Error(QStringLiteral("Текст параметров задачи содержит слишком много элементов: %1 при допустимых %2.")
                        .arg(count)
                        .arg(cap));
}

// Empty, non-numeric and out-of-range text all give -1, so a -1 in the text cannot be told from no
// value.
int intOrMinusOne(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : -1;
}

TStepParam readParam(const TXmlElement& e, int index, bool listRules)
{
    TStepParam p;
    p.index = index;
    p.name = e.childText(QStringLiteral("name"));
    p.caption = e.childText(QStringLiteral("caption"));
    p.group = e.childText(QStringLiteral("group"));
    p.type = e.childText(QStringLiteral("type"));
    p.value = e.childText(QStringLiteral("value"));
    p.expression = e.childText(QStringLiteral("expression"));
    const QString isExpression = e.childText(QStringLiteral("isExpression"));
    // The same text can give different results: 1 is true under the list rules and false under the
    // metadata rules, where the word true alone counts.
    p.isExpression = listRules ? StepFlag(isExpression) : StepExpressionFlag(isExpression);
    p.hidden = StepHiddenFlag(e.childText(QStringLiteral("hidden")));
    p.descr = e.childText(QStringLiteral("descr")).trimmed();
    p.mask = e.childText(QStringLiteral("mask"));
    p.maxLength = intOrMinusOne(e.childText(QStringLiteral("maxLength")));
    p.minValue = StepBoundFromText(e.childText(QStringLiteral("minValue")));
    p.maxValue = StepBoundFromText(e.childText(QStringLiteral("maxValue")));
    p.modalFI = e.childText(QStringLiteral("modalFI"));
    p.modalField = e.childText(QStringLiteral("modalField"));
    p.modalFilter = e.childText(QStringLiteral("modalFilter"));
    if (const TXmlElement* dataset = e.child(QStringLiteral("dataset"))) {
        checkCount(dataset->children.size(), kMaxStepItems);
        for (const TXmlElement& item : dataset->children)
            p.dataset.push_back({item.childText(QStringLiteral("id")), item.childText(QStringLiteral("value"))});
    }
    p.useID = StepFlag(e.childText(QStringLiteral("useID")));
    if (const TXmlElement* tags = e.child(QStringLiteral("tags"))) {
        checkCount(tags->children.size(), kMaxStepItems);
        for (const TXmlElement& tag : tags->children)
            p.tags.push_back({tag.childText(QStringLiteral("caption")), tag.childText(QStringLiteral("name"))});
    }
    p.required = StepFlag(e.childText(QStringLiteral("required")));
    return p;
}

// Each child of the root becomes a parameter whatever its element name, unlike readValues, which
// skips other elements. The index is the zero-based position among them.
std::vector<TStepParam> readParams(const QString& xml, bool listRules)
{
    TXmlElement root;
    if (!parseRoot(xml, root))
        return {};
    checkCount(root.children.size(), kMaxStepParams);
    std::vector<TStepParam> out;
    out.reserve(root.children.size());
    for (const TXmlElement& child : root.children)
        out.push_back(readParam(child, int(out.size()), listRules));
    return out;
}

std::vector<TStepValue> readValues(const QString& xml, bool startRules)
{
    TXmlElement root;
    if (!parseRoot(xml, root))
        return {};
    checkCount(root.children.size(), kMaxStepParams);
    std::vector<TStepValue> out;
    for (const TXmlElement& e : root.children) {
        if (e.name.compare(QLatin1String("parameter"), Qt::CaseInsensitive) != 0)
            continue;
        TStepValue v;
        v.name = e.childText(QStringLiteral("name"));
        v.value = e.childText(QStringLiteral("value"));
        v.expression = e.childText(QStringLiteral("expression"));
        const QString isExpression = e.childText(QStringLiteral("isExpression"));
        v.isExpression = startRules ? StepFlag(isExpression) : StepExpressionFlag(isExpression);
        v.hidden = StepHiddenFlag(e.childText(QStringLiteral("hidden")));
        out.push_back(std::move(v));
    }
    return out;
}

// The five special characters as entities; a CR as a character reference,
// which a reader keeps where it would fold a written CR LF into LF.
QString escaped(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    // One pass over the source characters, so the ampersand of an entity just written is not
    // escaped again.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        // An XML reader turns a raw line feed or tab inside an attribute into a blank; a character
        // reference survives. In element text both can stand as they are.
        case '\n': out += attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
        case '\t': out += attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
        default: out += c; break;
        }
    }
    return out;
}

// Indented by two blanks a level, lines ended by CR LF.
class TWriter {
public:
    // The level changes after the opening line and before the closing one, so both tags of a pair
    // get the same indent. Names are not matched here: callers must close in the reverse order of
    // opening.
    void open(const QString& name)
    {
        line(QLatin1Char('<') + name + QLatin1Char('>'));
        ++m_level;
    }
    void close(const QString& name)
    {
        --m_level;
        line(QLatin1String("</") + name + QLatin1Char('>'));
    }
    // The value stands directly between its tags, since added blanks or breaks would become part
    // of it when read. An empty value gives a self-closing tag.
    void text(const QString& name, const QString& value)
    {
        if (value.isEmpty())
            line(QLatin1Char('<') + name + QLatin1String("/>"));
        else
            line(QLatin1Char('<') + name + QLatin1Char('>') + escaped(value, false) + QLatin1String("</") + name +
                 QLatin1Char('>'));
    }
    void flag(const QString& name, bool value) { text(name, value ? QStringLiteral("true") : QStringLiteral("false")); }
    QString take() { return std::move(m_out); }

private:
    void line(const QString& s)
    {
        m_out += QString(m_level * 2, QLatin1Char(' '));
        m_out += s;
        m_out += QLatin1String("\r\n");
    }
    QString m_out;
    int m_level = 0;
};

ConvertError notNumber(const QString& text)
{
    return ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

QStringList splitLines(const QString& text)
{
    // CR LF comes first among the alternatives; otherwise the pair would count as two breaks and
    // put an empty line between them.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

QDate readDate(const QString& text)
{
    // The two-digit form is tried first, then the one that takes 5.3.2024 without leading zeros. A
    // date that does not exist, such as 31.02.2024, fails both and throws.
    for (const QString& format : {QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.M.yyyy")}) {
        const QDate d = QDate::fromString(text.trimmed(), format);
        if (d.isValid())
            return d;
    }
    throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
}

qint64 int64OrMinusOne(QStringView text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : -1;
}

} // namespace

bool StepFlag(const QString& text)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && v != 0 && !std::isnan(v);
}

// Everything but the word false hides the parameter, an empty text included.
bool StepHiddenFlag(const QString& text)
{
    return text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

bool StepExpressionFlag(const QString& text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

std::vector<TStepParam> ReadStepMetadata(const QString& xml)
{
    return readParams(xml, false);
}

std::vector<TStepParam> ReadStepParamList(const QString& xml)
{
    return readParams(xml, true);
}

QString WriteStepParamList(const std::vector<TStepParam>& params)
{
    TWriter w;
    if (params.empty()) {
        w.text(QStringLiteral("parameters"), {});
        return w.take();
    }
    w.open(QStringLiteral("parameters"));
    for (const TStepParam& p : params) {
        w.open(QStringLiteral("parameter"));
        w.text(QStringLiteral("name"), p.name);
        w.text(QStringLiteral("caption"), p.caption);
        w.text(QStringLiteral("group"), p.group);
        w.text(QStringLiteral("type"), p.type);
        w.text(QStringLiteral("value"), p.value);
        w.text(QStringLiteral("expression"), p.expression);
        w.flag(QStringLiteral("isExpression"), p.isExpression);
        w.flag(QStringLiteral("hidden"), p.hidden);
        w.flag(QStringLiteral("required"), p.required);
        w.text(QStringLiteral("descr"), p.descr);
        w.text(QStringLiteral("mask"), p.mask);
        // A blank stands for no limit: the reader turns it back into -1 for the length and 0 for a
        // bound.
        w.text(QStringLiteral("maxLength"), p.hasMaxLength() ? QString::number(p.maxLength) : QString());
        w.text(QStringLiteral("minValue"), p.hasRange() ? StepNumberText(p.minValue) : QString());
        w.text(QStringLiteral("maxValue"), p.hasRange() ? StepNumberText(p.maxValue) : QString());
        w.text(QStringLiteral("modalFI"), p.modalFI);
        w.text(QStringLiteral("modalField"), p.modalField);
        w.text(QStringLiteral("modalFilter"), p.modalFilter);
        if (p.dataset.empty()) {
            w.text(QStringLiteral("dataset"), {});
        } else {
            w.open(QStringLiteral("dataset"));
            for (const TStepComboItem& item : p.dataset) {
                w.open(QStringLiteral("item"));
                w.text(QStringLiteral("id"), item.id);
                w.text(QStringLiteral("value"), item.value);
                w.close(QStringLiteral("item"));
            }
            w.close(QStringLiteral("dataset"));
        }
        w.flag(QStringLiteral("useID"), p.useID);
        if (p.tags.empty()) {
            w.text(QStringLiteral("tags"), {});
        } else {
            w.open(QStringLiteral("tags"));
            for (const TStepTag& tag : p.tags) {
                w.open(QStringLiteral("tag"));
                w.text(QStringLiteral("caption"), tag.caption);
                w.text(QStringLiteral("name"), tag.name);
                w.close(QStringLiteral("tag"));
            }
            w.close(QStringLiteral("tags"));
        }
        w.close(QStringLiteral("parameter"));
    }
    w.close(QStringLiteral("parameters"));
    return w.take();
}

std::vector<TStepValue> ReadStepValues(const QString& xml)
{
    return readValues(xml, false);
}

std::vector<TStepValue> ReadStepStartValues(const QString& xml)
{
    return readValues(xml, true);
}

QString WriteStepValues(const std::vector<TStepValue>& values)
{
    TWriter w;
    if (values.empty()) {
        w.text(QStringLiteral("params"), {});
        return w.take();
    }
    w.open(QStringLiteral("params"));
    for (const TStepValue& v : values) {
        w.open(QStringLiteral("parameter"));
        w.text(QStringLiteral("name"), v.name);
        w.text(QStringLiteral("value"), v.value);
        w.text(QStringLiteral("expression"), v.expression);
        w.flag(QStringLiteral("isExpression"), v.isExpression);
        w.flag(QStringLiteral("hidden"), v.hidden);
        w.close(QStringLiteral("parameter"));
    }
    w.close(QStringLiteral("params"));
    return w.take();
}

// Matches by name without regard to case and changes only the first such parameter. A value with
// no match is dropped, a parameter without a value keeps its own, and of two values with one name
// the later wins. Caption, type, limits and the other fields are not touched.
void ApplyStepValues(std::vector<TStepParam>& params, const std::vector<TStepValue>& values)
{
    for (const TStepValue& v : values) {
        for (TStepParam& p : params) {
            if (p.name.compare(v.name, Qt::CaseInsensitive) != 0)
                continue;
            p.value = v.value;
            p.expression = v.expression;
            p.isExpression = v.isExpression;
            p.hidden = v.hidden;
            break;
        }
    }
}

QString StepNumberText(double value)
{
    return GeneralFloatText(value, 15, QLatin1Char('.'));
}

double StepNumberFromText(const QString& text)
{
    // QString's reader takes the "C" notation only: no grouping, "." decimals.
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw notNumber(text);
    return v;
}

QString StepDateTimeText(const QDateTime& value)
{
    return StepNumberText(DateTimeToDays(value));
}

QDateTime StepDateTimeFromText(const QString& text)
{
    // NaN would slip through both comparisons below, but StepNumberFromText has refused it
    // already. The range is checked before the conversion, so DaysToDateTime gets only days within
    // it.
    const double days = StepNumberFromText(text);
    // Beyond the years 1..9999 no date exists to show or compare.
    if (days < -693593 || days > 2958466)
        throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return DaysToDateTime(days);
}

// Lenient where StepNumberFromText throws: 1,5 gives 1.5, while abc, an empty text and 1,000.5,
// which becomes 1.000.5, give 0.
double StepBoundFromText(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

// Type names ignore case, and an unknown or empty type throws, as does a number or date that
// cannot be read. modal, combobox and sqllist ignore value and show modalValue, so the caller must
// supply it for them.
QString StepParamDisplayText(const QString& type, const QString& value, const QString& modalValue, QChar decimal)
{
    const auto is = [&](const char* keyword) { return type.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0; };
    if (is("string") || is("folder"))
        return value;
    if (is("integer") || is("double"))
        return value.isEmpty() ? QString() : GeneralFloatText(StepNumberFromText(value), 15, decimal);
    if (is("date") || is("datetime"))
        return value.isEmpty() ? QString() : DateTimeText(StepDateTimeFromText(value));
    if (is("time"))
        return value.isEmpty() ? QString() : TimeText(StepDateTimeFromText(value).time());
    // Only the exact text 1 counts as ticked; true or 01 shows blank.
    if (is("checkbox"))
        return value == QLatin1String("1") ? QStringLiteral("   v") : QString();
    if (is("modal") || is("combobox"))
        return modalValue;
    // Only CR LF pairs are replaced; a lone CR or LF stays in the text, unlike in
    // StepExpressionText.
    if (is("memo") || is("script"))
        return QString(value).replace(QLatin1String("\r\n"), QLatin1String(" "));
    // Entries on separate lines are put on one: the two lines Red and Blue are shown as Red, Blue.
    if (is("sqllist"))
        return modalValue.isEmpty() ? QString() : splitLines(modalValue).join(QStringLiteral(", "));
    throw Error(QStringLiteral("Unknown field type %1 (TfmStepCard.tbParamBeforePost).").arg(type));
}

QString StepExpressionText(const QString& expression)
{
    QString one = expression;
    // The pair goes first so that it gives one blank, not two.
    one.replace(QLatin1String("\r\n"), QLatin1String(" "));
    one.replace(QLatin1Char('\r'), QLatin1Char(' '));
    one.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The length is measured after the breaks became blanks. 250 characters are shown whole; 251
    // or more give the first 250 followed by dots, 255 characters with the brackets.
    if (one.size() > kExpressionShown)
        return QLatin1Char('[') + one.left(kExpressionShown) + QLatin1String("...]");
    return QLatin1Char('[') + one + QLatin1Char(']');
}

QString StepComboText(const TStepParam& param, const QString& value)
{
    if (value.isEmpty())
        return {};
    // Without useID the stored value is the text itself. With it, an id not found in the dataset
    // shows as empty, not as the raw id.
    if (!param.useID)
        return value;
    for (const TStepComboItem& item : param.dataset)
        if (item.id == value)
            return item.value;
    return {};
}

// The reverse of StepComboText. When two items have the same text, the first one's id is returned;
// with useID set, a text not in the dataset gives an empty id.
QString StepComboId(const TStepParam& param, const QString& text)
{
    if (!param.useID)
        return text;
    for (const TStepComboItem& item : param.dataset)
        if (item.value == text)
            return item.id;
    return {};
}

std::vector<qint64> StepListIds(const QString& paramName, const QString& value)
{
    static const QRegularExpression separators(QStringLiteral("[,\r\n]"));
    std::vector<qint64> ids;
    // The text 3, 7,,12 gives 3, 7 and 12 in that order, and duplicates are kept. Empty parts are
    // skipped, but a word or a number beyond 64 bits throws.
    for (const QString& part : value.split(separators, Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (t.isEmpty())
            continue;
        bool ok = false;
        const qint64 id = t.toLongLong(&ok);
        if (!ok)
            throw Error(QStringLiteral("Параметр \"%1\": \"%2\" не является целым числом.").arg(paramName, t.left(50)));
        ids.push_back(id);
        checkCount(ids.size(), kMaxStepItems);
    }
    return ids;
}

// Goes back to the seconds that ReadStepTimetable divided by 60. 100 seconds are held as 1.666...
// minutes, and the product may fall just short of 100, so it is rounded, not truncated. An absent
// step, read as -1/60, comes back as -1.
qint64 TStepTimetable::intervalStep() const
{
    const double seconds = intervalMinutes * 60.0;
    if (!std::isfinite(seconds))
        return -1;
    // Far beyond a day either way the exact figure no longer matters, and
    // the conversion below stays defined.
    constexpr double kBound = 1e15;
    // nearbyint rounds by the current mode, which is to nearest, halves to even.
    return qint64(std::nearbyint(std::clamp(seconds, -kBound, kBound)));
}

TStepTimetable ReadStepTimetable(const QString& xml)
{
    checkSize(xml);
    TStepTimetable t;
    QXmlStreamAttributes attributes;
    QXmlStreamReader reader(xml);
    bool haveRoot = false;
    // Only the first start element counts, yet the loop reads to the end so that an error later in
    // the text is found too.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && !haveRoot) {
            haveRoot = true;
            attributes = reader.attributes();
        }
    }
    // A blank text makes the reader report an error as well; that case passes and gives a
    // timetable with no day period, day -1 and an interval step of -1.
    if (reader.hasError() && !xml.trimmed().isEmpty())
        throw Error(QStringLiteral("Неверный текст расписания задачи: %1 (строка %2).")
                        .arg(reader.errorString())
                        .arg(reader.lineNumber()));
    const auto attr = [&](const char* name) { return attributes.value(QLatin1String(name)); };

    t.startup = int64OrMinusOne(attr("Startup")) == 1;
    const QStringView dayPeriod = attr("DayPeriod");
    // The words are matched with case; an absent or unknown period becomes None.
    t.dayPeriod = dayPeriod == QLatin1String("day")     ? TStepTimetable::TDayPeriod::Day
                  : dayPeriod == QLatin1String("week")  ? TStepTimetable::TDayPeriod::Week
                  : dayPeriod == QLatin1String("month") ? TStepTimetable::TDayPeriod::Month
                                                        : TStepTimetable::TDayPeriod::None;
    t.day = int64OrMinusOne(attr("Day"));
    const QStringView week = attr("Week");
    // Looks for the digits only, so separators do not matter: 1,3,5 sets elements 0, 2 and 4.
    for (int n = 1; n <= 7; ++n)
        t.week[size_t(n - 1)] = week.contains(QChar(u'0' + n));
    t.month = attr("Month").toString();
    t.timePeriod = attr("TimePeriod") == QLatin1String("interval") ? TStepTimetable::TTimePeriod::Interval
                                                                    : TStepTimetable::TTimePeriod::Time;
    t.time = attr("Time").toString();
    // The attribute is in seconds, the field in minutes: 90 becomes 1.5.
    t.intervalMinutes = double(int64OrMinusOne(attr("IntervalStep"))) / 60.0;
    t.intervalBegin = attr("IntervalBegin").toString();
    t.intervalEnd = attr("IntervalEnd").toString();
    // An empty date leaves the field as it is, while an unreadable one throws.
    if (!attr("StartDate").isEmpty())
        t.startDate = readDate(attr("StartDate").toString());
    if (!attr("EndDate").isEmpty())
        t.endDate = readDate(attr("EndDate").toString());
    return t;
}

QString WriteStepTimetable(const TStepTimetable& t)
{
    QString out = QStringLiteral("<timetable");
    const auto attr = [&](const char* name, const QString& value) {
        out += QLatin1Char(' ') + QLatin1String(name) + QLatin1String("=\"") + escaped(value, true) + QLatin1Char('"');
    };
    attr("Startup", t.startup ? QStringLiteral("1") : QStringLiteral("0"));
    switch (t.dayPeriod) {
    case TStepTimetable::TDayPeriod::Day: attr("DayPeriod", QStringLiteral("day")); break;
    case TStepTimetable::TDayPeriod::Week: attr("DayPeriod", QStringLiteral("week")); break;
    case TStepTimetable::TDayPeriod::Month: attr("DayPeriod", QStringLiteral("month")); break;
    // No attribute is written, and the reader takes its absence for None again.
    case TStepTimetable::TDayPeriod::None: break;
    }
    attr("Day", QString::number(t.day));
    QStringList days;
    for (int n = 1; n <= 7; ++n)
        if (t.week[size_t(n - 1)])
            days << QString::number(n);
    attr("Week", days.join(QLatin1Char(',')));
    attr("Month", t.month);
    attr("TimePeriod", t.timePeriod == TStepTimetable::TTimePeriod::Interval ? QStringLiteral("interval")
                                                                             : QStringLiteral("time"));
    attr("Time", t.time);
    attr("IntervalStep", QString::number(t.intervalStep()));
    // The interval limits and the dates are left out when unset, while Month and Time are written
    // even when empty.
    if (!t.intervalBegin.isEmpty())
        attr("IntervalBegin", t.intervalBegin);
    if (!t.intervalEnd.isEmpty())
        attr("IntervalEnd", t.intervalEnd);
    if (t.startDate.isValid())
        attr("StartDate", t.startDate.toString(QStringLiteral("dd.MM.yyyy")));
    if (t.endDate.isValid())
        attr("EndDate", t.endDate.toString(QStringLiteral("dd.MM.yyyy")));
    out += QLatin1String("/>\r\n");
    return out;
}

// Expects the stored form: a text that already has blanks after its commas would get a second one.
QString StepListShown(const QString& stored)
{
    return QString(stored).replace(QLatin1String(","), QLatin1String(", "));
}

QString StepListStored(const QString& shown)
{
    return QString(shown).replace(QLatin1String(", "), QLatin1String(","));
}

std::vector<int> StepMonthDays(const QString& stored)
{
    std::vector<int> days;
    if (stored.trimmed().isEmpty())
        return days;
    // This split keeps empty parts, which then fail the number test, so 1,,2 throws where
    // StepListIds would skip the gap. Trimming lets 1, 15 through as well as 1,15.
    for (const QString& part : stored.split(QLatin1Char(','))) {
        bool ok = false;
        const int d = part.trimmed().toInt(&ok);
        if (!ok || d < 1 || d > 31)
            throw Error(QStringLiteral("Неверный день месяца в расписании задачи: \"%1\".").arg(part.left(20)));
        days.push_back(d);
        checkCount(days.size(), kMaxStepItems);
    }
    return days;
}

std::vector<QTime> StepTimes(const QString& stored)
{
    std::vector<QTime> times;
    if (stored.trimmed().isEmpty())
        return times;
    for (const QString& part : stored.split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        // 08:30 matches the first format, 8:30 the second; 24:00 fits neither and throws.
        QTime time = QTime::fromString(t, QStringLiteral("hh:mm"));
        if (!time.isValid())
            time = QTime::fromString(t, QStringLiteral("h:mm"));
        if (!time.isValid())
            throw Error(QStringLiteral("Неверное время в расписании задачи: \"%1\".").arg(t.left(20)));
        times.push_back(time);
        checkCount(times.size(), kMaxStepItems);
    }
    return times;
}

} // namespace zx
