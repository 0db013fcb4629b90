#pragma once

#include "appserver/base/FbDatabase.h"
#include "appserver/simulator/mail/MailService.h"

#include <QString>

#include <mutex>

namespace zx {

// The server's mail: the messages it sends on the system's behalf wait in
// tbMailMessage until the outbox takes them. Nothing leaves the machine: the
// main and the reserve mail server of the mail setting (1005) are the
// simulated SMTP servers (TMailService), which take a message only from the
// account they know, and the recipients' domains decide the rest, so each
// outcome can be had on purpose. A recipient that is no
// "local@domain" fails the message; a domain under ".invalid" is refused by
// the main server, and the reserve server then sends the message unless the
// domain is "down.invalid", which both refuse. The outbox also queues the
// e-mail reminders of CRM tasks (mail_reminding = 1) once their reminder time
// (the planned start less mail_reminding_shift minutes) has come, one mail
// per task and reminder time, to the executor's address.
//
// Its moment is the database's: a pass queues what is due by
// current_timestamp and sends what waits, in id order, so two passes over
// the same rows do the same.
class TMailOutbox {
public:
    // A pass sends at most this many messages; the rest wait for the next.
    static constexpr int kMaxPerPass = 50;
    // And queues at most this many reminders.
    static constexpr int kMaxRemindersPerPass = 50;

    struct TPass {
        int queued = 0; // reminders queued
        int sent = 0;
        int failed = 0;
    };
    // Queues the reminders due and sends what waits; each message in a
    // transaction of its own, so one failure of the database leaves the
    // others done.
    TPass step(TFbDatabase& db);

    // The outcome of sending to recipients, as the servers would decide it.
    struct TOutcome {
        bool sent = false;
        bool reserve = false;
        QString error;
    };
    static TOutcome deliver(const QString& recipients);

    // local@domain: one "@", nothing blank, the domain made of labels of
    // letters, digits and hyphens.
    static bool validAddress(const QString& address);
    static QString badAddressText(const QString& address)
    {
        return QStringLiteral("Неверный адрес получателя: %1").arg(address);
    }
    static QString refusedByBothText()
    {
        return QStringLiteral("Сообщение отклонено основным и резервным почтовыми серверами");
    }
    static QString reminderSubject(const QString& taskName)
    {
        return QStringLiteral("Напоминание о задаче: ") + taskName;
    }

private:
    int queueReminders(TFbDatabase& db);
    // A message the domains let through, sent by the main server of the
    // mail setting, else by its backup; each refusal is told.
    static TOutcome throughServers(TFbTransaction& tr, const TMailService::TAccount& main,
                                   const TMailService::TAccount& backup, const TOutcome& byDomain,
                                   const TFbRow& message);
    // A pass of the timer and one of a test never overlap.
    std::mutex m_mutex;
};

} // namespace zx
