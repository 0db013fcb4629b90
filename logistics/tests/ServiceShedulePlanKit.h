#pragma once

// What the service plan's suites share: in-memory tables for the pure
// units, and the open plan's window, cells and dialogs for the end-to-end and
// look suites.

#include "core/wire/FieldType.h"
#include "core/wire/JValue.h"

#include <QApplication>
#include <QDate>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <initializer_list>

namespace zx {
class TJTable;
class TfmMain;
class TfmServiceShedule;
} // namespace zx

namespace zx::test {

struct TPlanColumn {
    const char* name;
    TFieldType type;
};

// Makes t an empty untracked table of the columns; texts of textSize.
void DefinePlanTable(TJTable& t, std::initializer_list<TPlanColumn> columns, int textSize = 200);
// Appends one row; the values in field order, a null TJValue for Null.
void AppendPlanRow(TJTable& t, std::initializer_list<TJValue> values);

// The plan's cell of a point on a day; -1 without such a row or day.
int PlanCellOf(TfmServiceShedule& plan, int pointId, const QDate& day);
// Puts the plan's cursor on the point's cell in the column of field.
bool FocusPlanCell(TfmServiceShedule& plan, int pointId, const QString& field);

// For a person at a display: "План-график обслуживания" maximised in a
// 1280×800 main window without the docked monitor, after its first load,
// then over from … to when they are given.
TfmServiceShedule* OpenPlanToLook(TfmMain& main, const QDate& from = {}, const QDate& to = {});

// Runs act on the first visible top-level widget of the class, from the
// event loop (a modal dialog's own, too).
template <class W>
void WhenVisible(std::function<void(W&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(*found);
                return;
            }
    });
    timer->start();
}

} // namespace zx::test
