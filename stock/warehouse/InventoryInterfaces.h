#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

class QWidget;

namespace zx {

class TDataSet;
class TJTable;
class TJTransport;
class TSelection;
class TfmCard;

// Inventories of warehouses ("Инвентаризации товаров на складах"): per goods
// item and expiry date the book quantity from the warehouse register and the
// counted one, surpluses green and shortages red; the posting of the surplus
// and the write-off of the shortage are made from the card and listed on its
// pages. The inventory itself moves nothing.
class TInventoryInterfaces : public QObject {
    Q_OBJECT
public:
    TInventoryInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiDocInventory = nullptr;
    TFmInterface* fiDocInventoryCard = nullptr;

    static QString pagePostings();    // "Оприходования"
    static QString pageWriteOffs();   // "Списания"
    static QString actionCreatePosting();
    static QString actionCreateWriteOff();
    static QString actionFill();      // "Заполнить по остаткам на складе"
    static QString actionUpdate();    // "Обновить учетные количества"

    void fiDocInventoryFormCreate(TFmCreateArgs& a);
    void fiDocInventoryCardFormCreate(TFmCreateArgs& a);
    static void fiDocInventoryCardBeforePost(TFmTableArgs& a);
    void fiDocInventoryCardActionClick(TFmActionArgs& a);
    static void fiDocInventoryCardGridDrawCell(TFmGridDrawArgs& a);
    static void fiDocInventoryCardMenuInsert(TFmMenuArgs& a);
    static void fiDocInventoryCardMenuEdit(TFmMenuArgs& a);

    // Fill: the book stock becomes the lines, counted as booked. Update: the
    // book quantities of the lines (of the chosen folders) are read again,
    // counts kept and turned into base units, items new in stock added.
    void fillFromStock(TfmCard& card, bool update);
    // The lines' part of both, once the stock (nomenclature_id, nomenclature,
    // okei_id, okei, quantity, keepingTime and, when it has them,
    // parent_nomenclature and marking) is read: the operators' counts share
    // it. condition: the folder condition of an update, empty for all.
    static void applyStock(TJTable& lines, TJTable& stock, bool update, const QString& condition,
                           TJTransport& connection);
    // The posting (surplus) or write-off (shortage) of the inventory, after
    // the inventory is saved when it has changes.
    static void createDocument(TfmCard& card, bool posting);

    // What a count's pages of postings and write-offs open: the two cards,
    // the prefix of the fields (link_id, link, linkDt) by which those
    // documents name the count, and the owner column the pages show. A
    // warehouse's and an operator's count differ only there.
    struct TCountDocuments {
        const char* postingCard;
        const char* writeOffCard;
        const char* link;
        const char* ownerLookup;
        const char* ownerCaption;
    };
    // A page of the documents made from the count: shown only, each opened
    // and made on its own card, re-read when that card saves it.
    static void addDocumentsPage(TSelection* sel, QWidget* fm, const QString& table, const QString& caption,
                                 const TCountDocuments& docs);
    // The card a page of documents opens, or null for another table.
    static const char* documentCard(TfmCard& card, const TDataSet* table, const TCountDocuments& docs);
    // A row of those pages opened on its own card; an empty page leaves the
    // command to the framework.
    static void openDocument(TFmMenuArgs& a, const TCountDocuments& docs);
    static void createDocument(TfmCard& card, bool posting, const TCountDocuments& docs);

private:
    TJTransport* m_connection;
};

} // namespace zx
