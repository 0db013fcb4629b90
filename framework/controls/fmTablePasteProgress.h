#pragma once

#include "framework/grid/GridView.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>

class QProgressBar;
class QPushButton;
class QTimer;

namespace zx {

class TJTable;

// Adds rows to a list's table from tab-separated clipboard text, as copying
// a grid writes it: values go to the visible non-image columns in band
// order, lookup names are resolved on the server. Values it cannot resolve
// are listed at the end; Cancel stops before the next line, keeping the rows
// added so far.
class TfmTablePasteProgress : public QDialog {
    Q_OBJECT
public:
    // True when at least one row was added.
    static bool execute(GridView* grid);
    // The clipboard lines without the caption lines and the blank line a
    // grid copy starts with.
    static QStringList dropHeaderLines(QStringList lines);

    TfmTablePasteProgress(TJTable* table, GridView* grid, QStringList lines, QWidget* parent = nullptr);
    ~TfmTablePasteProgress() override;

    // The work the first timer tick starts; errors raised while a row is
    // filled or posted reach the caller after the clean-up.
    void run();
    int rowsAdded() const { return m_count; }
    bool working() const { return m_working; }
    void cancel() { m_cancel = true; }
    // The unresolved values of the last run, one line each.
    const QStringList& errors() const { return m_errors; }
    // Called after each line (for the host's tests: a press of Cancel lands here).
    std::function<void(int line)> OnLineDone;

    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* btCancel() const { return m_btCancel; }
    QTimer* timer() const { return m_timer; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    struct Target;
    void fillLookup(const Target& target, const QString& value, int lineNo);

    QPointer<GridView> m_grid;
    TJTable* m_table = nullptr;
    QStringList m_lines;
    bool m_cancel = false;
    bool m_working = false;
    int m_count = 0;
    QStringList m_errors;
    std::exception_ptr m_error;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_btCancel = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace zx
