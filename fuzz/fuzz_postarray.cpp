// A post array (the parameters of request kind 8) as zx-server reads it
// before writing anything: tagged values in a row, then the block reader.
// Every name it lets through must be a plain identifier, since names go into
// statement texts.
#include "appserver/PostArray.h"
#include "core/wire/Wire.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

namespace {

void checkName(const QString& name, bool mayBeEmpty)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (name.isEmpty() ? !mayBeEmpty : !identifier.match(name).hasMatch())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zx::TMemorySource source(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    zx::TWireReader reader(source);
    std::vector<zx::TJValue> params;
    try {
        while (source.remaining() > 0 && params.size() < 100000)
            params.push_back(reader.value());
    } catch (const zx::Error&) {
    }
    try {
        for (const zx::TPostArray::TBlock& b : zx::TPostArray::read(params)) {
            checkName(b.table, false);
            if (b.deleted) {
                checkName(b.keyColumn, false);
                continue;
            }
            checkName(b.masterTable, true);
            checkName(b.linkField, true);
            checkName(b.selfField, true);
            for (const zx::TPostArray::TEntry& e : b.entries) {
                checkName(e.keyColumn, false);
                for (const zx::TPostArray::TField& f : e.fields)
                    checkName(f.name, false);
            }
        }
    } catch (const zx::Error&) {
    }
    return 0;
}
