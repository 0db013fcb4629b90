#pragma once

// What the list-form benchmarks share on top of BenchKit: waiting for an
// opened list's first paint of its rows, the moment the user sees the list.

#include "core/connection/AccessValidator.h"
#include "framework/base/fmManager.h"

#include <QObject>
#include <QString>

namespace zx {
class TFmInterface;
class TJClient;
class TfmTable;
} // namespace zx

namespace zx::bench {

// Waits for the end of the first paint of the grid's rows; the paint itself is
// part of what the user waits for.
class GridFirstPaint : public QObject {
public:
    explicit GridFirstPaint(TfmTable* form) : m_form(form) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfmTable* m_form;
};

// What a form needs to open outside the program: a form manager storing its
// settings in settingsFile, the administrator's interface rights (the rows
// are filtered by the connection's own user) and the list form's class over
// the connection; undone with the object.
class FormSetUp {
public:
    FormSetUp(TJClient& client, const QString& settingsFile);
    ~FormSetUp();
    FormSetUp(const FormSetUp&) = delete;
    FormSetUp& operator=(const FormSetUp&) = delete;

private:
    TfmManager m_manager;
    TMemoryRightsTable m_noRows;
};

// Opens the list of the interface (key "0", not modal), waits for its rows'
// first paint and closes it: the seconds from the open call to that paint.
// what names the list in a failure.
double openListUntilPainted(TFmInterface& fi, const QString& what);

} // namespace zx::bench
