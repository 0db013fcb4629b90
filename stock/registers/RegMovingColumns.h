#pragma once

#include <QString>

#include <vector>

namespace zx {

class TDatabaseStructure;
class TTableStructure;

// How a register page of the movements form shows one field of its
// register, derived from the field's name alone.
struct TRegMovingColumn {
    enum class Kind {
        // The field's own value: "<caption> | Регистр".
        Plain,
        // A document journal key: the journal's reference columns with the
        // field's prefix, one "Journ" column "Документ | <caption>".
        Journ,
        // A reference to a document table: its number ("№ | <caption>",
        // alias prefix + "_no") and its date ("Дата | <caption>", prefix + "_dt").
        Document,
        // A reference to a table that has a name: that name, alias prefix.
        Lookup,
    };
    Kind kind = Kind::Plain;
    // The register's field and the field's caption.
    QString field;
    QString caption;
    // The field without "_id"; the aliases of what a reference shows.
    QString prefix;
    // "tb" + the part of the prefix after its last "_", as the schema spells it.
    QString refTable;
    // The caption of the referenced table's "name" field (Lookup).
    QString nameCaption;
};

// The columns of a register's page, in the register's field order: every
// field but id, table_id, docId, docNo and docDt_; references to tables that
// have neither a document number nor a name are left out. A reference whose
// derived table the schema does not have raises the schema's error.
std::vector<TRegMovingColumn> RegMovingColumns(const TTableStructure& reg, TDatabaseStructure& schema);

} // namespace zx
