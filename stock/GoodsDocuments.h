#pragma once

#include "core/wire/JValue.h"

#include <QDateTime>
#include <QString>

#include <initializer_list>

namespace zx {

class TCover;
class TDataSet;
class TFmInterface;
class TJTable;
class TJTransport;
class TSelection;
class TfmCard;
struct TCoverBuiltRow;

// What the cards of the warehouse documents (transfers, postings,
// write-offs, inventories) share: the unit column, the reading and writing
// of header fields, and the two fills from the warehouse register.
class TGoodsDocuments {
public:
    static const QString& pageGoods(); // "Товары"
    // The unit column of a goods line: the item's base unit and its listed
    // units only.
    static QString unitLookup();
    static TFmInterface* fi(const char* name);

    // 0 for a null or missing field.
    static qint64 id(const TDataSet& t, const char* name);
    static bool isNull(const TDataSet& t, const char* name);
    static double number(const TDataSet& t, const char* name);
    static TJValue value(const TDataSet& t, const char* name);
    // Null clears; a field the dataset lacks is skipped.
    static void set(TDataSet& t, const char* name, const TJValue& value);

    static void readOnlyColumns(TCover& page, std::initializer_list<const char*> aliases);
    // What every list of warehouse documents begins with: the key, the
    // deletion mark, "Проведен", "№", "Дата", "Дата и время" and "Автор"
    // under the band "Документ", the stored fields read again after a save
    // ("*"), each column shown in format when one is given.
    static void addDocumentColumns(TCover& c, const QString& format = QString());
    static void readOnlyRow(TfmCard* card, const TCoverBuiltRow& row);
    // A note of blanks only is no note.
    static void noteToNull(TDataSet& header);
    // The main connection of the goods windows.
    static TJTransport& connection(TJTransport* preferred);

    // The lines of the card's page "Товары"; raises when the card has none.
    static TJTable& lines(TfmCard& card);

    // The stock of a firm in a warehouse from the movements before dt, per
    // goods item and expiry date in base units, as the transfers and the
    // inventories fill their lines with it: the FROM of the selection, the
    // goods with a positive stock only when positiveOnly, and the goods under
    // the folder condition only when it is not empty.
    static QString stockFrom(qint64 firmId, qint64 warehouseId, bool positiveOnly, const QString& folderCondition);
    // The selection over that FROM: the goods item with its name, folder,
    // article, base unit and its name, the stock rounded to 6 places and the
    // expiry date; the stock of the moment dt (parameter "dt"), none that
    // rounds to 0.
    static void stockSelection(TSelection& sel, qint64 firmId, qint64 warehouseId, bool positiveOnly,
                               const QString& folderCondition, const QDateTime& dt);
    // Loads it into stock; raises the server's error.
    static void loadStock(TJTable& stock, TJTransport& connection, qint64 firmId, qint64 warehouseId,
                          bool positiveOnly, const QString& folderCondition, const QDateTime& dt);
};

} // namespace zx
