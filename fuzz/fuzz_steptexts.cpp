// A task's metadata, values and timetable come from stored fields and from
// requests of any client: every reader either reads them or refuses them with
// a message, and what it read writes back to a text it reads again the same.
#include "core/services/StepFormats.h"
#include "core/text/Error.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const auto params = zx::ReadStepParamList(text);
        const auto again = zx::ReadStepParamList(zx::WriteStepParamList(params));
        if (again.size() != params.size())
            __builtin_trap();
        for (const zx::TStepParam& p : params) {
            (void)zx::StepComboText(p, p.value);
            try {
                (void)zx::StepParamDisplayText(p.type, p.value, p.value, u',');
            } catch (const zx::Error&) {
            }
            try {
                (void)zx::StepListIds(p.name, p.value);
            } catch (const zx::Error&) {
            }
        }
    } catch (const zx::Error&) {
    }
    try {
        (void)zx::ReadStepMetadata(text);
        const auto values = zx::ReadStepStartValues(text);
        if (zx::ReadStepValues(zx::WriteStepValues(values)).size() != values.size())
            __builtin_trap();
    } catch (const zx::Error&) {
    }
    try {
        const zx::TStepTimetable t = zx::ReadStepTimetable(text);
        const zx::TStepTimetable back = zx::ReadStepTimetable(zx::WriteStepTimetable(t));
        if (back.week != t.week || back.dayPeriod != t.dayPeriod || back.month != t.month)
            __builtin_trap();
        (void)zx::StepMonthDays(t.month);
        (void)zx::StepTimes(t.time);
    } catch (const zx::Error&) {
    }
    return 0;
}
