#pragma once

#include "framework/base/FmInterface.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>

namespace zx {

// "Состояние парка ТА": every machine the user may see with its state, the
// cash in its four storages, its last loading and the sales since, of
// yesterday and of today. Rows open the machine card.
class TVmParkInterfaces : public QObject {
    Q_OBJECT
public:
    // The interface joins the program's registry under owner; the machine
    // card must be registered already.
    explicit TVmParkInterfaces(QObject* owner);

    TFmInterface* fiVmPark = nullptr;

    // The list's FROM: the machines with their cash balances and what their
    // service documents since the last loading (or yesterday) say.
    static QString fromText();

    void fiVmParkFormCreate(TFmCreateArgs& a);
    void fiVmParkActionClick(TFmActionArgs& a);
    void fiVmParkGridDrawCell(TFmGridDrawArgs& a);
};

// A moment of today reads as its time, any other as its date, both in the
// locale's short formats: the list is read in the course of a day.
QString VmParkMomentText(const QDateTime& value, const QDate& today, const QLocale& locale);

} // namespace zx
