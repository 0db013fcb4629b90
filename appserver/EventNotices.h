#pragma once

#include "appserver/base/FbDatabase.h"

#include <QDateTime>
#include <QString>

#include <mutex>
#include <optional>

namespace zx {

// The e-mail and SMS notifications of the notification setting (1004) and
// its SMS on the delivery of audit files.
//
// A pass reads the machines' downtime log (tbVmError) over the last day for
// what its channel has not told yet: an error that began (a machine that runs
// short of change only when the setting counts that as an error), a terminal
// off line for the setting's delay, and, when the setting asks, the end of
// either. Each event goes to the operator of the machine's point and the
// coordinator of its subdivision, as the setting names them: one mail each
// into tbMailMessage (the server's mail sends it), one SMS each into tbSMS
// (the server's modem sends it), at most the setting's number of SMS events
// a machine a day. While a channel's quiet interval of the day (working day
// or day off) lasts, its events wait and go out when it ends, so nothing is
// lost to the night; a day back at most, so a server that was down long does
// not flood its users with the past.
//
// Audits delivered within the setting's delay of their own time are told to
// the point's operator by SMS, at any hour: he is the one at the machine.
//
// The first pass of a database, and a channel with nobody to tell, only mark
// where the telling begins.
class TEventNotices {
public:
    struct TPass {
        int mails = 0;
        int sms = 0;
        int audits = 0; // audit SMS among them
    };
    // A pass at the moment at, else at the database's time.
    TPass step(TFbDatabase& db, const std::optional<QDateTime>& at = std::nullopt);

    // What an event says of its machine.
    struct TEvent {
        QString type;       // "#EVENT_TYPE#"
        QString state;      // "#VM_STATE#"
        QDateTime time;     // "#EVENT_TIME#", "#EVENT_DATE_TIME#"
        QString subdivision;
        QString point;
        QString model;
        QString serialNumber;
        QString location;
        // Of an audit file.
        QString auditType;
        QString auditNo;
        QDateTime auditTime;
    };
    // text with every tag of the setting replaced by the event's value.
    static QString compose(const QString& text, const TEvent& event);
    // Whether at lies inside the interval "hh:mm-hh:mm" as the dialog stores
    // it (blanks for digits not typed); an interval may cross midnight; one
    // left blank, or of no length, holds nothing.
    static bool quiet(const QString& interval, const QTime& at);
    // The audit message the setting's dialog offers, used when it is empty.
    static QString defaultAuditMessage()
    {
        return QStringLiteral("#AUDIT_TYPE# №#AUDIT_NO# от #AUDIT_TM# - #MODEL# #SERIAL_NUMBER#");
    }

    static QString errorType() { return QStringLiteral("Ошибка ТА"); }
    static QString disconnectionType() { return QStringLiteral("Отсоединение терминала"); }
    static QString normalStateType() { return QStringLiteral("Устранение ошибки ТА"); }
    static QString reconnectionType() { return QStringLiteral("Восстановление связи с терминалом"); }

    // A pass tells at most this many events of each kind, and audits; the
    // rest wait for the next.
    static constexpr int kMaxEventsPerPass = 500;

private:
    // A pass of the fleet's timer and one of a test never overlap.
    std::mutex m_mutex;
};

} // namespace zx
