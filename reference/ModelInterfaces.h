#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// Manufacturers, machine kinds, machine models and container types: what the
// machine park is made of, with the audit settings of each model.
class TModelInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TModelInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiManufacturer = nullptr;
    TFmInterface* fiManufacturerCard = nullptr;
    TFmInterface* fiVMKind = nullptr;
    TFmInterface* fiVMModel = nullptr;
    TFmInterface* fiVMModelCard = nullptr;
    TFmInterface* fiContainerType = nullptr;
    TFmInterface* fiContainerTypeCard = nullptr;

    // The captions of the model card's pages.
    static const QString& pageEvaParams();
    static const QString& pageEvaEvents();
    static const QString& pageNomenclature();
    static const QString& pageVms();

    // " v" when the script holds more than blanks and line breaks, else
    // empty: the text of the model card's script row.
    static QString auditScriptMark(const QString& auditScript);

    void fiManufacturerFormCreate(TFmCreateArgs& a);
    void fiManufacturerCardFormCreate(TFmCreateArgs& a);
    void fiVMKindFormCreate(TFmCreateArgs& a);
    void fiVMModelFormCreate(TFmCreateArgs& a);
    void fiVMModelCardFormCreate(TFmCreateArgs& a);
    void fiVMModelCardCalcFields(TFmTableArgs& a);
    void fiVMModelCardButtonColumnClick(TFmButtonColumnArgs& a);
    void fiVMModelCardMenuEdit(TFmMenuArgs& a);
    void fiVMModelCardDuplicate(TFmDuplicateArgs& a);
    void fiContainerTypeFormCreate(TFmCreateArgs& a);
    void fiContainerTypeCardFormCreate(TFmCreateArgs& a);

private:
    // The connection serves several customers.
    bool multiServer() const;

    TJTransport* m_connection;
};

} // namespace zx
