#pragma once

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
    static void addStandardColumns(TCover& c, TSelection* sel);
};

} // namespace zx
