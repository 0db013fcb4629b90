#pragma once

// What the list-form benchmarks share on top of BenchKit: waiting for an
// opened list's first paint of its rows, the moment the user sees the list.

#include "core/connection/AccessValidator.h"
#include "core/connection/QueryDataset.h"
#include "framework/base/fmManager.h"

#include <QApplication>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace zx {
class TFmInterface;
class TJClient;
class TfmTable;
} // namespace zx

namespace zx::bench {

// The application of a form benchmark: it draws offscreen unless
// QT_QPA_PLATFORM names another platform (the platform is read when the
// application is made), and fail() speaks under the program's name.
class FormBenchApplication : public QApplication {
public:
    FormBenchApplication(int& argc, char* argv[], const char* program);
};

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

// Waits for the end of the first paints of a tree list's folders and of its
// grid's rows; each paint is part of what the user waits for.
class TreeListFirstPaint : public QObject {
public:
    explicit TreeListFirstPaint(TfmTable* form) : m_form(form) {}
    bool gridPainted = false;
    bool treePainted = false;
    bool done() const { return gridPainted && treePainted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfmTable* m_form;
    bool m_inside = false;
};

// Waits for the end of a paint of a view once ready() holds (the chart's
// rows are in): the paint itself is part of what the user waits for.
class ViewportPainted : public QObject {
public:
    ViewportPainted(QWidget* viewport, std::function<bool()> ready)
        : m_viewport(viewport), m_ready(std::move(ready)) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_viewport;
    std::function<bool()> m_ready;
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

// The same for a list with its folder tree: until both the tree's folders
// and the grid's rows are painted.
double openTreeListUntilPainted(TFmInterface& fi, const QString& what);

// What a list sent and loaded on its first opening.
struct ListLoad {
    QString sql;
    std::vector<TQueryParam> params; // the list's own, such as its date interval
    int rows = 0;
};

// The first opening of a list, which warms both sides: opens the list of the
// interface, loads it at once (its timer stopped), lets check fail on what the
// form shows, closes it and fetches its statement bare once. what names the
// list in a failure.
ListLoad openListOnce(TJClient& client, TFmInterface& fi, const QString& what,
                      const std::function<void(const TfmTable& form)>& check);

// The rows the list's own statement gives, with its parameters: what a list
// that loaded all of them must show.
int statementRowCount(TJClient& client, const TfmTable& form);

// statementRowCount, failing with "<what> shows N rows, its statement gives M"
// unless the form shows every row; returns the count.
int requireAllStatementRows(TJClient& client, const TfmTable& form, const QString& what);

// compareWithBareFetch of a list beside the bare fetch of what it loaded, each
// run's line "run R, <rows> <rowsNoun>: <formNoun> open to first paint ...";
// what names the list in failures and the medians.
void compareListWithBareFetch(TJClient& client, TFmInterface& fi, const ListLoad& list, int runs, const char* what,
                              const char* rowsNoun, const char* formNoun);

// The entity interface a subsystem installed under name; fails naming what
// when none was.
TFmInterface& installedInterface(const QString& name, const QString& what);

} // namespace zx::bench
