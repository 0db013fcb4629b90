// The server reads the notification setting's quiet intervals and fills the
// tags of its messages, whatever a client stored as setting 1004.
#include "appserver/EventNotices.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // An interval holds a time of the day or it does not; a crossing one
    // holds midnight's side of it.
    int quietMinutes = 0;
    for (int minute = 0; minute < 24 * 60; minute += 7)
        quietMinutes += zx::TEventNotices::quiet(text, QTime(minute / 60, minute % 60)) ? 1 : 0;
    if (text.indexOf(u'-') < 0 && quietMinutes > 0)
        __builtin_trap();
    zx::TEventNotices::TEvent e;
    e.type = QStringLiteral("Ошибка ТА");
    e.state = QStringLiteral("Нет воды");
    e.time = QDateTime(QDate(2026, 3, 5), QTime(12, 0));
    e.point = QStringLiteral("Точка");
    e.auditNo = QStringLiteral("15");
    // Values without a "#" leave no more tags than the text had, and each
    // tag gives way to a value no longer than "dd.MM.yyyy hh:mm".
    const QString composed = zx::TEventNotices::compose(text, e);
    if (composed.count(u'#') > text.count(u'#') || composed.size() > text.size() * 16 + 16)
        __builtin_trap();
    return 0;
}
