#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

// Identification cards checked at the machines: the projects they belong
// to, the reader models, the cards with their balances, the log of every
// check the server made and the periods the projects' limits count in.
class TCardInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TCardInterfaces(QObject* owner);

    TFmInterface* fiCardProject = nullptr;
    TFmInterface* fiCardProjectCard = nullptr;
    TFmInterface* fiCardReaderModel = nullptr;
    TFmInterface* fiCardReaderModelCard = nullptr;
    TFmInterface* fiCard = nullptr;
    TFmInterface* fiCardCard = nullptr;
    TFmInterface* fiCardVerificationLog = nullptr;
    TFmInterface* fiPeriod = nullptr;

    static void fiCardProjectFormCreate(TFmCreateArgs& a);
    static void fiCardProjectCardFormCreate(TFmCreateArgs& a);
    static void fiCardProjectCardApply(TFmTableArgs& a);
    static void fiCardReaderModelFormCreate(TFmCreateArgs& a);
    static void fiCardReaderModelCardFormCreate(TFmCreateArgs& a);
    static void fiCardFormCreate(TFmCreateArgs& a);
    static void fiCardCardFormCreate(TFmCreateArgs& a);
    static void fiCardVerificationLogFormCreate(TFmCreateArgs& a);
    static void fiPeriodFormCreate(TFmCreateArgs& a);
};

} // namespace zx
