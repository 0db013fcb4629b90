#pragma once

#include "appserver/StepTask.h"

#include <QDateTime>
#include <QString>

namespace zx {

// "Отчёты о состоянии ТА": the e-mail and SMS state reports of the
// notification setting (1004) whose delivery time of the day (the working
// day's or the day off's timetable) fell within the last Period minutes. Each
// recipient (the operator of a machine's point, the coordinator of its
// subdivision, as the report names them) gets the report's machine line for
// each of his machines, its tags replaced: by mail into tbMailMessage, which
// the server's mail sends, and by SMS into tbSMS, at most sms_count_limit
// messages.
class TStateReportTask : public TStepTask {
public:
    static constexpr int kTypeId = 14600;
    void run(TStepRun& run) override;

    // The line of a machine: every tag of the text replaced by its value.
    struct TMachine {
        QString subdivision;
        QString point;
        QString model;
        QString serialNumber;
        QString location;
        QString state;
        QDateTime stateTime;
    };
    static QString describe(const QString& text, const TMachine& vm);
    // Whether a delivery time of the timetable lies in (from, to].
    static bool due(const QString& timetable, const QDateTime& from, const QDateTime& to);
};

} // namespace zx
