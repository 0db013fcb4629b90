#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJClient;
class TTableStructure;

// The read-only lists and registers around the service documents: every
// sales line and every consumables line of a period, the goods and the
// money held in machines; and the search of a document by audit number.
class TServiceAnalysisInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TServiceAnalysisInterfaces(QObject* owner, TJClient* connection);
    ~TServiceAnalysisInterfaces() override;

    TFmInterface* fiDocVMServiceSale = nullptr;
    TFmInterface* fiDocVMServiceFiller = nullptr;
    TFmInterface* fiRegVMGoods = nullptr;
    TFmInterface* fiRegVMCash = nullptr;

    // The sales lines' FROM: the period bounds the inner query, which the
    // plan keeps on the date index of the documents and the lines' key to
    // their document.
    static QString saleFrom(const QString& docDtIndex, const QString& docFk);
    static QString saleFrom(const TTableStructure& documents, const TTableStructure& lines);
    static QString fillerFrom();

    void fiDocVMServiceSaleFormCreate(TFmCreateArgs& a);
    static void fiDocVMServiceFillerFormCreate(TFmCreateArgs& a);
    static void fiRegVMGoodsFormCreate(TFmCreateArgs& a);
    static void fiRegVMCashFormCreate(TFmCreateArgs& a);
    // "Edit" of a line opens the document it belongs to.
    static void lineMenuEdit(TFmMenuArgs& a);
    // The menu's search: the dialog, then the found document's card.
    void mnDocVmServiceSearchClick();

private:
    TJClient* m_connection;
};

} // namespace zx
