// A profile's timetable text is whatever was stored in tbVMSettings; the
// timetable strings inside it are read by the card's lists and dialog.
#include "core/text/Error.h"
#include "fleet/settings/VMTimetableXml.h"
#include "fleet/settings/fmAuditTime.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The bytes as a timetable string: parsing ends, and what is periodic
    // names a period above nothing.
    const zx::TPeriodicTimetable p = zx::TfmAuditTime::parsePeriodic(text);
    if (p.periodic && p.period <= 0)
        __builtin_trap();
    (void)zx::TfmAuditTime::timetableText(text);
    (void)zx::TfmAuditTime::timetableState(text);
    zx::TVMTimetableXml xml;
    try {
        xml.read(text);
    } catch (const zx::Error&) {
        return 0;
    }
    // What was read is written back and read again to the same rows.
    const auto saeco = xml.saeco();
    xml.setSaeco(saeco);
    zx::TVMTimetableXml again;
    again.read(xml.text());
    if (again.saeco().rows.size() != saeco.rows.size())
        __builtin_trap();
    try {
        xml.setEva(xml.eva());
    } catch (const zx::Error&) {
    }
    return 0;
}
