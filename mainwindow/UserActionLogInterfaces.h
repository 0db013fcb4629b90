#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

// "Лог действий пользователей": who sent which command to which machine or
// terminal, and what came of it. The server writes the rows; the list only
// reads them.
class TUserActionLogInterfaces : public QObject {
    Q_OBJECT
public:
    // The interface joins the program's registry under owner.
    explicit TUserActionLogInterfaces(QObject* owner);

    TFmInterface* fiUserActionLog = nullptr;

    void fiUserActionLogFormCreate(TFmCreateArgs& a);
};

} // namespace zx
