#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// Numerators (the shape of a document number and how often its counter
// restarts), the periods they restart by, and which numerator each document
// table uses. The server builds the numbers; these lists only configure it.
class TNumeratorInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TNumeratorInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiNumerator = nullptr;
    TFmInterface* fiNumeratorCard = nullptr;
    TFmInterface* fiPeriodicity = nullptr;
    TFmInterface* fiDocumentNumeration = nullptr;

    void fiNumeratorFormCreate(TFmCreateArgs& a);
    void fiNumeratorCardFormCreate(TFmCreateArgs& a);
    void fiPeriodicityFormCreate(TFmCreateArgs& a);
    void fiDocumentNumerationFormCreate(TFmCreateArgs& a);
    // Another numerator chosen for a table: its settings show in the row at
    // once, before the row is saved.
    void fiDocumentNumerationFieldChange(TFmFieldChangeArgs& a);

private:
    TJTransport* m_connection;
};

} // namespace zx
