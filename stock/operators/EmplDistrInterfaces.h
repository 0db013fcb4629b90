#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

#include <functional>

namespace zx {

class TJClient;
class TJTable;
class TfmCard;
struct TEmplDistr;
struct TEmplDistrParams;

// Goods issued to operators: the list "Выдачи операторам", the issue card
// with its goods, their spread over the machines, the server's forecast of
// both, the split by expiry dates and three print forms, and the read-only
// list of the lines of all issues. The server posts an issue into the
// warehouse and the operators' registers.
class TEmplDistrInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner; connection is
    // the main one (the cards' own when null).
    TEmplDistrInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocEmplDistr = nullptr;
    TFmInterface* fiDocEmplDistrCard = nullptr;
    TFmInterface* fiDocEmplDistrDetail = nullptr;

    static QString pageGoods();        // "Товары"
    static QString pageVm();           // "Распределение товаров по ТА"
    static QString actionFill();       // "Заполнить" (the header's)
    static QString actionZero();       // "Обнулить количество товаров"
    static QString actionDeleteZero(); // "Удалить товары с нулевым количеством"
    static QString actionKeepingTime(); // "Установить сроки годности"
    static QString actionFromVm();     // "Заполнить на основании распределения товаров по ТА"
    static QString actionLines();      // the list's "Выдачи операторам: товары"
    // The goods page's FROM: the lines with the spread's base quantity of
    // their item and expiry date (two without a date are one).
    static QString goodsFrom();

    // The server's forecast (request 1021); tests stand in for it.
    std::function<TEmplDistr(const TEmplDistrParams&)> fillRequest;

    void fiDocEmplDistrFormCreate(TFmCreateArgs& a);
    void fiDocEmplDistrActionClick(TFmActionArgs& a);
    void fiDocEmplDistrCardFormCreate(TFmCreateArgs& a);
    void fiDocEmplDistrCardFieldChange(TFmFieldChangeArgs& a);
    void fiDocEmplDistrCardActionClick(TFmActionArgs& a);
    static void fiDocEmplDistrCardGridDrawCell(TFmGridDrawArgs& a);
    static void fiDocEmplDistrCardPrintReport(TFmPrintReportArgs& a);
    void fiDocEmplDistrDetailFormCreate(TFmCreateArgs& a);
    static void fiDocEmplDistrDetailMenuEdit(TFmMenuArgs& a);

    // The header's "Заполнить": the header's checks, the options dialog, the
    // question, the request, then both pages and the server's message.
    void fill(TfmCard& card);
    void setupKeepingTime(TfmCard& card);
    void fillFromDistribution(TfmCard& card);

private:
    TJClient* client() const;

    TJClient* m_connection;
};

} // namespace zx
