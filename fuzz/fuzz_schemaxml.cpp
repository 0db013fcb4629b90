// The schema text comes from the server (request kind 52): whatever it holds
// must load into a schema or give a clean error, and every lookup over what
// loaded must answer or raise a clean error.
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    zx::TDatabaseStructure schema(nullptr);
    try {
        schema.loadFromXML(xml);
    } catch (const zx::Error&) {
        return 0;
    }
    for (const auto& table : schema.getTables()) {
        (void)table->getCaption();
        (void)table->getNameField();
        (void)table->getChildTables();
        (void)schema.getTable(table->name);
        (void)schema.getTableById(table->table_id);
        QStringList names;
        for (const auto& field : table->fields) {
            (void)field->getCaption();
            (void)field->getFKConstraint();
            (void)table->findFieldByCaption(field->caption);
            names << field->name;
        }
        try {
            (void)table->getKeyField();
        } catch (const zx::Error&) {
        }
        try {
            (void)table->getIndexName(names.join(u','));
            (void)table->getUniqueName(names.mid(0, 2).join(u','));
        } catch (const zx::Error&) {
        }
        for (const auto& fk : table->fkConstraints) {
            try {
                (void)table->getFKConstraintName(fk->fields);
            } catch (const zx::Error&) {
            }
        }
    }
    return 0;
}
