#pragma once

#include "framework/base/FmInterface.h"

#include <QColor>
#include <QObject>
#include <QString>

namespace zx {

class TJClient;
class TSelection;
class TfmTable;
struct TGoodsRestAndOrderParams;

// "Товарные запасы": per firm and product the warehouse stock, how fast the
// firm's machines sell or use it up over the last days, how many days it
// lasts and what to order for a normal and a minimum stock. Three day counts
// govern it (the main window keeps them); "Параметры" changes them and the
// list is built again. It only reads; a row opens the product's card.
class TGoodsRestAndOrderInterfaces : public QObject {
    Q_OBJECT
public:
    // connection is the main one (the cards' own when null).
    TGoodsRestAndOrderInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiGoodsRestAndOrder = nullptr;

    static QString actionParams(); // "Параметры"

    // The derived table Main (firm_id, nomenclature_id, rest, rate_per_day)
    // over the last days of service documents: index is the schema's index of
    // the documents' docDt, saleFk and fillerFk the foreign keys of their sale
    // and ingredient lines.
    static QString derivedTable(int days, const QString& index, const QString& saleFk, const QString& fillerFk);
    // The colour of a row that needs an order: light red when the minimum
    // stock needs one, else light yellow when the normal stock does; invalid
    // when neither does.
    static QColor orderColour(bool minOrder, bool normalOrder);

    void fiGoodsRestAndOrderFormCreate(TFmCreateArgs& a);
    void fiGoodsRestAndOrderActionClick(TFmActionArgs& a);
    static void fiGoodsRestAndOrderGridDrawCell(TFmGridDrawArgs& a);
    // The figures show as their columns are formatted, two decimals at most.
    static void fiGoodsRestAndOrderAfterRefresh(TFmTableArgs& a);

    // Builds the selection of the list for fm with the day counts as they
    // stand: FROM, firm filter, key and columns.
    void buildList(TSelection* sel, QWidget* fm);
    // The list built again after the day counts changed, the user's layout of
    // its columns and his own fields kept.
    void rebuildList(TfmTable& fm);

private:
    TJClient* client() const;

    TJClient* m_connection;
};

} // namespace zx
