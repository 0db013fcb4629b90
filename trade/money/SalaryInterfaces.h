#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TfmCard;

// "Начисление заработной платы": a month's salary per employee, paid out by
// cash expense orders and outgoing payment orders made from its lines; the
// months list both accruals pick their period from; the salary register.
class TSalaryInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TSalaryInterfaces(QObject* owner);

    TFmInterface* fiDocSalary = nullptr;
    TFmInterface* fiDocSalaryCard = nullptr;
    TFmInterface* fiMonth = nullptr;
    TFmInterface* fiRegSalary = nullptr;

    static QString pageEmployees();
    static QString actionFill();
    static QString actionCashExpense();
    static QString actionBankExpense();

    static void fiDocSalaryFormCreate(TFmCreateArgs& a);
    static void fiDocSalaryCardFormCreate(TFmCreateArgs& a);
    static void fiMonthFormCreate(TFmCreateArgs& a);
    static void fiRegSalaryFormCreate(TFmCreateArgs& a);
    static void fiDocSalaryCardAfterInsert(TFmTableArgs& a);
    static void fiDocSalaryCardBeforePost(TFmTableArgs& a);
    static void fiDocSalaryCardFieldChange(TFmFieldChangeArgs& a);
    static void fiDocSalaryCardCalcFields(TFmTableArgs& a);
    static void fiDocSalaryCardActionClick(TFmActionArgs& a);
    static void fiDocSalaryCardButtonColumnClick(TFmButtonColumnArgs& a);

    // "Заполнить список сотрудников": the employees of the period who have
    // no line yet.
    static void fill(TfmCard& card);
    // workingDays from the period, or empty without one.
    static void updateWorkingDays(TfmCard& card);
};

} // namespace zx
