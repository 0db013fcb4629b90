#pragma once

// What the list-form benchmarks share on top of BenchKit: waiting for an
// opened list's first paint of its rows, the moment the user sees the list.

#include <QObject>

namespace zx {
class TFmInterface;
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

// Opens the list of the interface (key "0", not modal), waits for its rows'
// first paint and closes it: the seconds from the open call to that paint.
// what names the list in a failure.
double openListUntilPainted(TFmInterface& fi, const QString& what);

} // namespace zx::bench
