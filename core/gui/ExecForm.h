#pragma once

#include "core/connection/ExecUi.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QLabel;
class QLocale;
class QProgressBar;
class QPushButton;

namespace zx {

class TJTransport;

// How "Отмена" reaches the connection that is waiting; by default
// connection->cancelExecution(code).
using TCancelExecution = std::function<void(TJTransport* connection, int cancelCode)>;

// Where a dragged wait window may go: at least 50 px of it stay inside the
// work area horizontally, its top neither above the work area nor lower than
// 50 px above its bottom.
QPoint ClampExecFormPosition(QPoint topLeft, int width, const QRect& workArea);

// The elapsed seconds as the wait window shows them: one decimal, at most
// four significant digits, in the given locale's number format.
QString ExecElapsedText(double seconds, const QLocale& locale);

// The wait window of the user-interface thread's connection, with the busy
// cursor and the disabling of the application's windows that go with it.
class TExecForm : public QWidget, public TExecUi {
    Q_OBJECT

public:
    explicit TExecForm(QWidget* parent = nullptr);
    ~TExecForm() override;

    void setCancelExecution(TCancelExecution cancel) { m_cancel = std::move(cancel); }

    void setBusy(bool busy) override;
    void showWait(TJTransport* connection, int timeoutSec) override;
    void updateWait(double elapsedSec) override;
    void closeWait() override;

    bool isBusy() const { return m_busy; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* captionLabel() const { return m_caption; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QWidget* header() const { return m_header; }
    QLabel* minimizeImage() const { return m_minimize; }

    // What the minimise image does: every visible window of the application
    // goes to the task bar.
    static void minimizeApplication();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cancelClicked();
    void layoutWindow();
    void applyCursor();

    TCancelExecution m_cancel;
    TJTransport* m_connection = nullptr;
    int m_timeoutSec = 0;

    bool m_busy = false;
    bool m_waiting = false;
    bool m_ownCursor = false;
    QList<QPointer<QWidget>> m_disabled;

    bool m_dragging = false;
    QPoint m_dragOffset;

    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_minimize = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_elapsed = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_panel = nullptr;
    QWidget* m_line = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace zx
