#pragma once

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <utility>
#include <vector>

namespace zx {

// The texts of server tasks: a type's parameter metadata, a task's parameter
// values, the server's merged parameter list (kind 41) and a task's
// timetable. The task card, the start dialog, the exchange plans and
// zx-server read and write them through here, so that all of them agree on
// the flags, the number notation and the timetable attributes.
//
// Every text may come from outside (a stored field, a request): the readers
// bound what they take and raise zx::Error (zx::ConvertError for a number or
// date) with the reason, never anything worse.

// Texts longer than this are refused before they are parsed.
inline constexpr qsizetype kMaxStepTextChars = qsizetype(1) << 20;
// Parameters, combobox items and tags of one text.
inline constexpr int kMaxStepParams = 1000;
inline constexpr int kMaxStepItems = 10000;

// "true" in any letter case, or a number other than 0.
bool StepFlag(const QString& text);
// The `hidden` element: only "false" in any case shows a parameter.
bool StepHiddenFlag(const QString& text);
// The stored `isExpression`: only "true" in any case.
bool StepExpressionFlag(const QString& text);

struct TStepComboItem {
    QString id;
    QString value;
};
struct TStepTag {
    QString caption;
    QString name;
};

// One parameter of a type's metadata, of the server's list, or of a
// definitions text sent with a start by type.
struct TStepParam {
    int index = 0; // position among its siblings, from 0
    QString name;
    QString caption;
    QString group;
    QString type;
    QString value;
    QString expression;
    bool isExpression = false;
    bool hidden = true;
    QString descr; // trimmed
    QString mask;
    int maxLength = -1; // applies when above 0
    double minValue = 0;
    double maxValue = 0;
    QString modalFI;
    QString modalField;
    QString modalFilter;
    std::vector<TStepComboItem> dataset;
    bool useID = false;
    std::vector<TStepTag> tags;
    bool required = false; // read with the flag reader

    bool hasRange() const { return minValue < maxValue; }
    bool hasMaxLength() const { return maxLength > 0; }
};

// A type's metadata (`tbStepType.paramsMetadata`), also what the server
// reads a start's definitions with. A blank text has no parameters.
std::vector<TStepParam> ReadStepMetadata(const QString& xml);
// The server's parameter list of a task (kind 41): `isExpression` and
// `required` read with the flag reader.
std::vector<TStepParam> ReadStepParamList(const QString& xml);
// The list the server answers kind 41 with, root "parameters".
QString WriteStepParamList(const std::vector<TStepParam>& params);

// One `parameter` of a task's values (`tbStep.params`).
struct TStepValue {
    QString name;
    QString value;
    QString expression;
    bool isExpression = false;
    bool hidden = true;
};
// The stored values: `hidden` and `isExpression` by the stored rules.
std::vector<TStepValue> ReadStepValues(const QString& xml);
// The values of a start (kind 5): the start dialog writes `isExpression` as
// "0", so it is read with the flag reader.
std::vector<TStepValue> ReadStepStartValues(const QString& xml);
// Root `params`, one `parameter` each with its flags as "true"/"false".
QString WriteStepValues(const std::vector<TStepValue>& values);
// Puts each value onto the parameter of its name (any letter case); values
// of no parameter are dropped.
void ApplyStepValues(std::vector<TStepParam>& params, const std::vector<TStepValue>& values);

// Numbers as stored: "." decimals, no grouping, up to 15 significant digits.
QString StepNumberText(double value);
// A stored number; ConvertError when the text is not one in "." notation.
double StepNumberFromText(const QString& text);
// Dates and times as stored: day serials since 1899-12-30, the time of day
// as the fraction.
QString StepDateTimeText(const QDateTime& value);
QDateTime StepDateTimeFromText(const QString& text);
// A range bound as the metadata carries it: "." or "," decimals, whatever
// the desktop's locale (a Russian desktop read "1.5" as nothing); an
// unreadable bound is 0.
double StepBoundFromText(const QString& text);

// The display text of a parameter holding a value. modalValue is the name
// text kept beside a "modal", "sqllist" or "combobox" value. Numbers are
// shown with the given decimal separator; an unknown type raises
// "Unknown field type ...".
QString StepParamDisplayText(const QString& type, const QString& value, const QString& modalValue,
                             QChar decimal);
// The display text of an expression: one line, in brackets, cut above 250
// characters.
QString StepExpressionText(const QString& expression);
// Between a stored combobox value and its item text; look-ups are exact.
QString StepComboText(const TStepParam& param, const QString& value);
QString StepComboId(const TStepParam& param, const QString& text);
// The ids of a "sqllist" value (lines or commas): whole numbers only, else
// zx::Error naming the parameter.
std::vector<qint64> StepListIds(const QString& paramName, const QString& value);

// A task's timetable (`tbStep.timetable`), carried in the attributes of
// one element.
struct TStepTimetable {
    enum class TDayPeriod { None, Day, Week, Month };
    enum class TTimePeriod { Time, Interval };

    bool startup = false;
    TDayPeriod dayPeriod = TDayPeriod::None;
    qint64 day = 1; // every N days; -1 when unreadable
    std::array<bool, 7> week{}; // Monday first
    QString month;              // "1,15,31" as stored
    TTimePeriod timePeriod = TTimePeriod::Time;
    QString time;               // "08:00,20:00" as stored
    double intervalMinutes = 1; // IntervalStep / 60; -1/60 when unreadable
    QString intervalBegin;      // "hh:mm", empty when unset
    QString intervalEnd;
    QDate startDate; // invalid when unset
    QDate endDate;

    // IntervalStep: the minutes times 60, halves rounded to even.
    qint64 intervalStep() const;
};
// ConvertError for a StartDate or EndDate that is not "dd.mm.yyyy".
TStepTimetable ReadStepTimetable(const QString& xml);
QString WriteStepTimetable(const TStepTimetable& t);
// Month and Time lists as the card shows them (", ") and as stored (",").
QString StepListShown(const QString& stored);
QString StepListStored(const QString& shown);
// The lists a scheduler needs, checked: days 1..31 and times "hh:mm".
// zx::Error names what is wrong.
std::vector<int> StepMonthDays(const QString& stored);
std::vector<QTime> StepTimes(const QString& stored);

} // namespace zx
