#pragma once

#include <QDateTime>
#include <QString>

class QWidget;

namespace zx {

// What other parts of the program use of the server tasks. They include this
// header and nothing else of tasks/.

// Registers the subsystem with the main window's installer registry; called
// once before the main window is made. The synchronisation data module
// (made by the program before the login, else by the installer) gets the
// task interfaces: the monitor, the task list and the task groups.
void InstallTasksSubsystem();
// Takes back what the installer put in place (tests).
void UninstallTasksSubsystem();

// The address of the vendor's promotions "version.txt" (the user's ini);
// the promotions window reads the pages beside it. Empty: none is set.
void SetPromotionsVersionUrl(const QString& url);
QString PromotionsVersionUrl();

// Starts a task on demand: its parameter dialog when it asks some, else the
// question "Задача "% - %" будет запущена.". True when the start went out;
// a failing request raises.
bool RunStep(int taskId, const QString& name, bool async, const QString& typeName);

// "Запись лога задачи" for one line of a task's log (type 1: an error).
void ShowStepLogRecord(QWidget* parent, const QString& stepName, int type, const QDateTime& dt,
                       const QString& descr);

} // namespace zx
