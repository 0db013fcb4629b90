#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TDataSet;
class TField;
class TJClient;
class TJTable;
class TfmCard;

// Service requests: a repair or maintenance of one machine given to a service
// department and its executor, with a departure to the machine's point when
// one is needed; once done, the spare parts used and the jobs with their
// standard hours. The server prices the spare parts, totals the request and
// sets its status; a waybill that carries the request shows on its card.
// Beside them the directories the requests choose from: request types, jobs
// with their hours per machine model, departments.
class TServiceRequestInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner; connection is
    // the main one (the cards' own when null).
    TServiceRequestInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocServiceRequest = nullptr;
    TFmInterface* fiDocServiceRequestCard = nullptr;
    TFmInterface* fiDocServiceRequestSpare = nullptr;
    TFmInterface* fiDocServiceRequestJob = nullptr;
    TFmInterface* fiServiceWorkType = nullptr;
    TFmInterface* fiServiceWorkTypeCard = nullptr;
    TFmInterface* fiServiceJob = nullptr;
    TFmInterface* fiServiceJobCard = nullptr;
    TFmInterface* fiDepartment = nullptr;
    TFmInterface* fiDepartmentCard = nullptr;

    static QString pageDeparture(); // "Выезд"
    static QString pageSpares();    // "Запчасти"
    static QString pageJobs();      // "Работы"
    static QString pageWaybills();  // "Путевые листы"
    static QString actionCreateWaybill();
    static QString actionAddToWaybill();
    static QString applyQuestion();
    static QString reportName(); // "Сервисная заявка"

    // The status text of a request carried by a waybill: done at the real
    // time, else planned at the planned time, else empty.
    static QString statusText(const TDataSet& header);

    void fiDocServiceRequestFormCreate(TFmCreateArgs& a);
    void fiDocServiceRequestCardFormCreate(TFmCreateArgs& a);
    static void fiDocServiceRequestCardAfterInsert(TFmTableArgs& a);
    static void fiDocServiceRequestCardAfterRefresh(TFmTableArgs& a);
    static void fiDocServiceRequestCardBeforePost(TFmTableArgs& a);
    void fiDocServiceRequestCardFieldChange(TFmFieldChangeArgs& a);
    static void fiDocServiceRequestCardCalcFields(TFmTableArgs& a);
    static void fiDocServiceRequestCardButtonColumnClick(TFmButtonColumnArgs& a);
    static void fiDocServiceRequestCardApply(TFmTableArgs& a);
    static void fiDocServiceRequestCardActionClick(TFmActionArgs& a);
    static void fiDocServiceRequestCardPrintReport(TFmPrintReportArgs& a);
    static void fiDocServiceRequestSpareFormCreate(TFmCreateArgs& a);
    static void fiDocServiceRequestJobFormCreate(TFmCreateArgs& a);
    // The lines have no card of their own: their request opens.
    static void fiDocServiceRequestLineMenuEdit(TFmMenuArgs& a);
    static void fiServiceWorkTypeFormCreate(TFmCreateArgs& a);
    static void fiServiceWorkTypeCardFormCreate(TFmCreateArgs& a);
    static void fiServiceJobFormCreate(TFmCreateArgs& a);
    static void fiServiceJobCardFormCreate(TFmCreateArgs& a);
    static void fiDepartmentFormCreate(TFmCreateArgs& a);
    static void fiDepartmentCardFormCreate(TFmCreateArgs& a);

private:
    TJClient* client() const;
    void machineChanged(TfmCard& card, TField& field);
    void pointChanged(TfmCard& card, TField& field);
    void jobChanged(TfmCard& card, TJTable& jobs, TField& field);

    TJClient* m_connection;
};

} // namespace zx
