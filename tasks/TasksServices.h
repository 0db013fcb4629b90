#pragma once

// What other parts of the program use of the server tasks. They include this
// header and nothing else of tasks/: the rooms below it keep their own small
// headers of what they offer, gathered here (the program's start makes the
// synchronisation data module and gives the promotions their address).

#include "tasks/provider/ProviderServices.h"
#include "tasks/steps/dmSync.h"

#include <QDateTime>
#include <QString>

class QWidget;

namespace zx {

// Registers the subsystem with the main window's installer registry; called
// once before the main window is made. The synchronisation data module
// (made by the program before the login, else by the installer) gets the
// task interfaces: the monitor, the task list and the task groups.
void InstallTasksSubsystem();
// Takes back what the installer put in place (tests).
void UninstallTasksSubsystem();

// Starts a task on demand: its parameter dialog when it asks some, else the
// question "Задача "% - %" будет запущена.". True when the start went out;
// a failing request raises.
bool RunStep(int taskId, const QString& name, bool async, const QString& typeName);

// "Запись лога задачи" for one line of a task's log (type 1: an error).
void ShowStepLogRecord(QWidget* parent, const QString& stepName, int type, const QDateTime& dt,
                       const QString& descr);

} // namespace zx
