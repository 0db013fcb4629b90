/*
 * Reads go through find and leave the map unchanged, while writes go through entry, which adds an
 * empty record for a new name.
 */
#include "core/text/FormStorage.h"

namespace zx {

QVariant TFormStorage::getValue(const QString& name) const
{
    const TFormStoragePosition* e = find(name);
    return e ? e->value : QVariant();
}

void TFormStorage::setValue(const QString& name, const QVariant& value)
{
    // A table under the same name stays in place.
    entry(name).value = value;
}

const TFormStorage::TFormStoragePosition* TFormStorage::find(const QString& name) const
{
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second;
}

TFormStorage::TFormStoragePosition& TFormStorage::entry(const QString& name)
{
    return m_entries[name];
}

} // namespace zx
