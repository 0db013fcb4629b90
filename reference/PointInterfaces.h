#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

#include <memory>

namespace zx {

class TJTransport;
class TReport;
class TfmCard;

// Points of sale and point types: where the machines stand, who serves them
// on which weekday, and the client and contract they are run for.
class TPointInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TPointInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiPoint = nullptr;
    TFmInterface* fiPointCard = nullptr;
    TFmInterface* fiPointType = nullptr;
    TFmInterface* fiPointTypeCard = nullptr;

    // The pages of the point card.
    static const QString& pageParams();
    static const QString& pageShedule();
    static const QString& pageNote();
    static const QString& pageVms();

    // The two actions of the point list and card; the machine subsystem
    // carries them out.
    static const QString& actionSalesAnalysis();
    static const QString& actionRequestAudits();

    // The list's built-in print form "Адреса торговых точек": the points in
    // use (not deleted, with a machine row) by name, each with its address
    // and the address's parts.
    static std::shared_ptr<TReport> AddressesReport();
    // The lines of its query.
    static QString AddressesSql();

    void fiPointFormCreate(TFmCreateArgs& a);
    void fiPointCardFormCreate(TFmCreateArgs& a);
    void fiPointCardBeforePost(TFmTableArgs& a);
    void fiPointCardButtonColumnClick(TFmButtonColumnArgs& a);
    void fiPointCardFieldChange(TFmFieldChangeArgs& a);
    void fiPointCardCalcFields(TFmTableArgs& a);
    void fiPointCardMenuEdit(TFmMenuArgs& a);
    void fiPointTypeFormCreate(TFmCreateArgs& a);
    void fiPointTypeCardFormCreate(TFmCreateArgs& a);

private:
    // The value being typed on the "Параметры" page goes into the record.
    static void commitParamsPage(TfmCard& card);

    TJTransport* m_connection;
};

} // namespace zx
