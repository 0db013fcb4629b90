// A sample audit is any file the user opens in the script editor, or the
// last audit a machine sent: the editor guesses its machine and date.
#include "audit/formats/AuditSampleGuess.h"
#include "audit/formats/EvaDtsFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString sample = zx::DecodeEvaDtsFile(bytes);
    const zx::TAuditSampleGuess g = zx::GuessAuditSample(sample);
    if (g.auditDt && !g.auditDt->isValid())
        __builtin_trap();
    const QString q = zx::AuditSampleVmQuery(g);
    // Every literal of the query is closed: an even number of apostrophes.
    if (q.count(QLatin1Char('\'')) % 2 != 0)
        __builtin_trap();
    const QStringList lines = sample.split(QLatin1Char('\n'));
    if (zx::RemoveEvaDtsDumpLines(lines).size() > lines.size())
        __builtin_trap();
    (void)zx::CountEvaDtsReports(lines);
    const QString events = zx::EvaDtsEventsQuery(sample.left(2000), 1);
    if (events.count(QLatin1Char('\'')) % 2 != 0)
        __builtin_trap();
    return 0;
}
