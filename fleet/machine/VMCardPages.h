#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TfmCard;

// The machine card's pages of what the machine holds and what happened to
// it: the cells of its last service with their rests, the consumables, its
// service documents, audits, events, service requests and placing history.
// They join the card's ordered page table; the card's own handlers are
// chained, so that the machine windows keep theirs.
class TVMCardPages : public QObject {
    Q_OBJECT
public:
    explicit TVMCardPages(QObject* owner);
    ~TVMCardPages() override;

    static const QString& pageProducts();
    static const QString& pageConsumables();
    static const QString& pageServices();
    static const QString& pageAudit();
    static const QString& pageEvents();
    static const QString& pageRequests();
    static const QString& pageHistory();

    // Binds the products, consumables and events pages to the machine the
    // card now shows and loads the three in one request.
    static void bindPages(TfmCard& card);
    // The products page's beverage columns are named after the containers
    // the consumables page lists.
    static void updateVmContainerCaptions(TfmCard& card);
    // The products page shows the snack columns for snack machines and the
    // recipe columns for drink machines; a snack machine has no consumables.
    static void showPagesForVmKind(TfmCard& card);

private:
    void cardAfterRefresh(TFmTableArgs& a);
    void cardGridDrawCell(TFmGridDrawArgs& a);
    void cardMenuEdit(TFmMenuArgs& a);
    void cardMenuInsert(TFmMenuArgs& a);
    void cardActionClick(TFmActionArgs& a);
    void regVMGoodsVMFormCreate(TFmCreateArgs& a);

    TFmInterface* m_card = nullptr;
    TFmInterface* m_regVMGoodsVM = nullptr;
    TFmInterface::TEvent<TFmTableArgs> m_prevAfterRefresh;
    TFmInterface::TEvent<TFmGridDrawArgs> m_prevDraw;
    TFmInterface::TEvent<TFmMenuArgs> m_prevMenuEdit;
    TFmInterface::TEvent<TFmMenuArgs> m_prevMenuInsert;
    TFmInterface::TEvent<TFmActionArgs> m_prevAction;
};

} // namespace zx
