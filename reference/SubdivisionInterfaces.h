#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// Subdivisions of the firms: the level points of sale belong to, with their
// currency, price type and coordinators.
class TSubdivisionInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TSubdivisionInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiSubdivision = nullptr;
    TFmInterface* fiSubdivisionCard = nullptr;

    // The caption of the card's page of points.
    static const QString& pagePoints();

    void fiSubdivisionFormCreate(TFmCreateArgs& a);
    void fiSubdivisionCardFormCreate(TFmCreateArgs& a);
    // A new point of this subdivision, once the subdivision is saved.
    void fiSubdivisionCardMenuInsert(TFmMenuArgs& a);
    // The chosen point on its own card.
    void fiSubdivisionCardMenuEdit(TFmMenuArgs& a);

private:
    TJTransport* m_connection;
};

} // namespace zx
