#pragma once

#include <QString>

namespace zx {

class TCover;
class TSelection;

// What the lists of the operators' goods documents (issues, returns,
// receipts, inventories, postings, write-offs, shifts) begin with: the key,
// the deletion mark, "Проведен", "№", "Дата", "Дата и время", "Автор",
// "Ошибки проведения", "Организация" and "Примечание", all under the band
// "Документ"; the rows restricted to the user's firms and a period filter on
// docDt captioned "Дата". Each list adds its own columns after these.
class TEmplDocumentList {
public:
    // How "Ошибки проведения" reads the document's actError: an error text
    // above the empty string, any error text at all (the server never
    // stores an empty one), or no such column.
    enum class TActErrorColumn { NotEmpty, NotNull, None };

    static void addStandardColumns(TCover& c, TSelection* sel, TActErrorColumn actError = TActErrorColumn::NotEmpty);

    // What the lists of the lines of all issues, receipts or write-offs
    // begin with: the line's key, its document in linkField (the row opens
    // there), and that document's "Проведен", "№", "Дата", "Дата и время",
    // "Организация" and "Примечание" under the band "Документ", read from
    // docTable.
    static void addLineListHead(TCover& c, const QString& linkField, const QString& docTable);
};

} // namespace zx
