#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

namespace zx {

// The record a task's rules work on: the card's dataset, or a plain map in
// the tests. Every setValue calls the rules' fieldChanged for that field at
// once, before it returns, also when the value stays the same and also from
// inside fieldChanged itself: the cascades rely on nested calls seeing every
// earlier assignment.
class TCrmTaskRecordPort {
public:
    virtual ~TCrmTaskRecordPort() = default;
    // A null or empty variant for an empty field.
    virtual QVariant value(const QString& field) const = 0;
    virtual void setValue(const QString& field, const QVariant& value) = 0;
    // The value the field had before the assignment now being handled.
    virtual QVariant prevValue(const QString& field) const = 0;
};

// Task statuses and duration units whose ids the rules rely on.
enum TCrmTaskStatus { CrmStatusCreated = 1, CrmStatusPlanned = 2, CrmStatusRunning = 3, CrmStatusCancelled = 4,
                      CrmStatusPaused = 5, CrmStatusDone = 6 };
enum TCrmPeriodUnit { CrmMinutes = 1, CrmHours = 2, CrmDays = 3, CrmWeeks = 4, CrmMonths = 5 };

// The time model and cascades of a task: start, duration and end of the
// planned and the real period kept consistent, the status cascades, the
// clean-up of a moment task before it is saved. No window and no server: the
// record is reached through the port and the clock is given.
class TCrmTaskRules {
public:
    using TClock = std::function<QDateTime()>;

    explicit TCrmTaskRules(TCrmTaskRecordPort& record, TClock clock = {});

    // The cascade guard: while it is above 0 the three time rules stay
    // still; the other steps of a field change run all the same.
    void beginUpdate() { ++m_guard; }
    void endUpdate()
    {
        if (m_guard > 0)
            --m_guard;
    }
    int guard() const { return m_guard; }

    // The dataset's field-change event for the field just assigned.
    void fieldChanged(const QString& field);

    // "hh:mm" or a null variant for a text that is no time.
    static QVariant normalizeTime(const QVariant& value);
    // The translated abbreviation of a duration unit; empty for another id.
    static QString periodName(int unitId);

    // Duration and unit of the period (prefix "planned" or "real") from its
    // start and end; false, changing nothing, when the end lies before the
    // start on the same day. Both dates must be set.
    bool normalizeDuration(const QString& prefix);
    // The three time rules; each does nothing unless the field is one of its
    // own and the guard is 0.
    void startChanged(const QString& prefix, const QString& field);
    void durationChanged(const QString& prefix, const QString& field);
    void endChanged(const QString& prefix, const QString& field);

    // The card's copy and current-time commands: the first assignment under
    // the guard, so that the rules run once, on the last one.
    void copyStart();
    void copyEnd();
    void copyDuration();
    void setCurrentStart();
    void setCurrentEnd();

    // The checks before saving, up to sending: the name from the type, a
    // moment task's start and end made one, the question when no time frame
    // is set. False when the question was answered No (the save stops
    // without a message). askNoTimeFrame: true to go on.
    bool beforePost(const std::function<bool()>& askNoTimeFrame);

    // The handler that follows the client: called after the contact person
    // was dropped because the client changed.
    std::function<void()> onClientChanged;
    // How many times a time rule ran past its guard check (for the tests
    // of the commands that must run them once).
    int ruleRuns() const { return m_ruleRuns; }

private:
    QDateTime now() const;
    QDateTime moment(const QString& prefix, const QString& part) const;
    void setEndFromStart(const QString& prefix);
    void setStartFromEnd(const QString& prefix);
    void setIfDiffers(const QString& field, const QVariant& value);

    TCrmTaskRecordPort& m_record;
    TClock m_clock;
    int m_guard = 0;
    int m_ruleRuns = 0;
};

// A value counts as empty when it is null or its text is empty.
bool isEmptyValue(const QVariant& value);
// Two values the same by their texts, empty ones alike.
bool sameValue(const QVariant& a, const QVariant& b);
// A date field's value as a date (a timestamp gives its date); invalid when
// empty or unreadable.
QDate dateOfValue(const QVariant& value);

// Both memos' standard wordings: the present text followed by the wording
// as a new last line, the whole trimmed.
QString appendWording(const QString& text, const QString& wording);

// The characters that, typed into one of the card's read-only choice
// editors, open its chooser with that text: the printable ASCII ones without
// space, colon, semicolon, square brackets, backslash, backquote and braces,
// and the Cyrillic letters А to я (no Ё or ё).
bool isChooserStartChar(QChar c);

} // namespace zx
