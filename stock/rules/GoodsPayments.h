#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace zx {

class TCover;
class TDataSet;
class TfmCard;
class TJTable;

// The money documents that refer to a goods document (a payment to the
// supplier of a receipt, money back from the supplier of a return) by their
// source key: the document table's id, "-" and the document's id. The goods
// card shows them on a page of its own: cash documents with the ids "c" +
// id, bank documents "b" + id.

// The page's rows: every cash document of cashTable and bank document of
// bankTable whose source is document docId of table tableId, whether posted,
// unposted or marked deleted.
QString GoodsPaymentsFrom(int tableId, qint64 docId, const QString& cashTable, const QString& bankTable);

// The page's "Тип документа": the two captions, each an SQL string literal
// with its apostrophes doubled, so that a translation with an apostrophe
// still makes a statement.
QString GoodsPaymentDocTypeSql(const QString& cashCaption, const QString& bankCaption);

// The columns of a payment page, on a cover of a table page added without a
// link field: read-only, no insert, copy or delete. "Тип документа" shows
// the two captions in the user's language, or as they stand when
// translated is false.
void AddGoodsPaymentColumns(TCover& page, const QString& cashCaption, const QString& bankCaption,
                            bool translated = true);

// After every load of a saved goods card (its id above 0): the page's FROM
// becomes the card's payments from docTable's documents, and the page is
// loaded. A new card leaves the page as it is.
void LoadGoodsPayments(TfmCard& card, const QString& pageCaption, const QString& docTable, const QString& cashTable,
                       const QString& bankTable);
// The same with the page's rows given by from; a page that fails to load
// keeps its FROM and rows.
void LoadGoodsPaymentPage(TfmCard& card, const QString& pageCaption, const QString& from);

// A row of the payment page opened: on the page with rows, the cash card for
// an id beginning "c", the bank card for one beginning "b" (the prefix
// compared with its case), each with the id without its letter as key, modal
// exactly when the goods card has no parent window. True when table is that
// page's and has rows: the edit is done then, whatever the prefix.
bool OpenGoodsPayment(QWidget* fm, TDataSet* table, const QString& pageCaption, const QString& cashCard,
                      const QString& bankCard);

// Before a document is made from a goods card: the card's pending field edit
// is ended; a card with unsaved changes (or never saved) is saved when ask
// says so. True when the card's record is then saved with its key, which
// the new document names; false when the user declined or the save left it
// without one.
bool SaveGoodsCardFirst(TfmCard& card, const std::function<bool()>& ask);

// The card's action that makes a money document naming it (a payment, a
// refund): a card this build cannot open raises its tip before anything is
// saved; the goods card is saved first when the user agrees to the question
// for a cash or bank, income or expense document; then fiName opens with
// the goods card's link values.
void CreateGoodsMoneyDocument(TfmCard& card, const QString& fiName, bool cash, bool income);

} // namespace zx
