#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJClient;
class TfmCard;

// Kitting ("Комплектация номенклатуры"): a quantity of one product assembled
// in a warehouse from its components, or taken apart into them, by kind,
// with the costs spent on it. The card fills the components from the
// product's bill of components and keeps units and coefficients consistent;
// the server posts it into the warehouse register.
class TCompleteInterfaces : public QObject {
    Q_OBJECT
public:
    // connection is the main one (the cards' own when null).
    TCompleteInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocComplete = nullptr;
    TFmInterface* fiDocCompleteCard = nullptr;
    TFmInterface* fiCompleteKind = nullptr;

    static QString pageComponents(); // "Комплектующие"
    static QString pageExpenses();   // "Затраты"
    static QString actionFill();     // "Заполнить"
    // The statement that reads the bill of components of product, each
    // component with the coefficient of its unit.
    static QString componentsSql(qint64 product);

    void fiDocCompleteFormCreate(TFmCreateArgs& a);
    void fiDocCompleteCardFormCreate(TFmCreateArgs& a);
    void fiDocCompleteCardAfterRefresh(TFmTableArgs& a);
    void fiDocCompleteCardActionClick(TFmActionArgs& a);
    void fiDocCompleteCardFieldChange(TFmFieldChangeArgs& a);
    static void fiCompleteKindFormCreate(TFmCreateArgs& a);

    // "Заполнить": the components of the header's product into the page.
    void fill(TfmCard& card);

private:
    TJClient* client() const;
    // The share column is for taking apart only.
    static void showShareColumn(TfmCard& card);

    TJClient* m_connection;
};

} // namespace zx
