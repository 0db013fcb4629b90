// An exchange plan description comes from a file the administrator picked
// (request 49): it must read into a description or give a clean error, and a
// description that reads must write and read back the same.
#include "appserver/ExchangePlanXml.h"
#include "core/text/Error.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {
bool same(const std::vector<zx::TExchangePlanDescription::TField>& a,
          const std::vector<zx::TExchangePlanDescription::TField>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].value != b[i].value || a[i].null != b[i].null)
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    zx::TExchangePlanDescription first;
    try {
        first = zx::ReadExchangePlanXml(xml);
    } catch (const zx::Error&) {
        return 0;
    }
    const zx::TExchangePlanDescription again = zx::ReadExchangePlanXml(zx::WriteExchangePlanXml(first));
    bool equal = same(first.fields, again.fields) && first.elements.size() == again.elements.size()
                 && first.converters.size() == again.converters.size();
    for (size_t i = 0; equal && i < first.elements.size(); ++i)
        equal = first.elements[i].table == again.elements[i].table
                && same(first.elements[i].fields, again.elements[i].fields);
    for (size_t i = 0; equal && i < first.converters.size(); ++i)
        equal = same(first.converters[i], again.converters[i]);
    if (!equal)
        __builtin_trap();
    return 0;
}
