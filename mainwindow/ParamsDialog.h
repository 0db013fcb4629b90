#pragma once

#include <QDialog>

class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace zx {

class TJTransport;

// A read-only edit of a chosen record with its chooser button; id 0 = none.
struct TChosenEdit {
    QLineEdit* edit = nullptr;
    QToolButton* button = nullptr;
    qint64 id = 0;
};

// The frame of the small dialogs that edit server settings: the values are
// asked for on the first tick after showing, so the window is on screen while
// the server answers; a failed load warns and closes without offering to
// save; closing with unsaved changes asks.
class TParamsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTimeoutSec = 30;

    TJTransport& connection() const { return m_connection; }

    bool modified() const { return m_modified; }
    void setModified(bool on = true);
    // Set by the load: the values are the server's.
    bool loaded() const { return m_loaded; }

    // The load tick: stops the timer and loads; a failure is shown as a
    // warning and closes the dialog.
    void TimerTimer();
    // Saves; the error (and false) when the server refused.
    bool trySave();

    void btOkClick();
    void btCancelClick();

    QTimer* timer() const { return m_timer; }
    QPushButton* btOk() const { return m_btOk; }
    QPushButton* btCancel() const { return m_btCancel; }

    void done(int result) override;

protected:
    TParamsDialog(TJTransport& connection, const QString& objectName, const QString& caption, QWidget* parent);

    // Builds the bottom panel under the content; call once the content is in.
    void finishLayout();
    QVBoxLayout* content() const { return m_content; }
    // A titled group of the content, its grid's second column taking the
    // width.
    QGridLayout* addGroup(const QString& caption);
    // The caption, the edit and the chooser of target in the row of the grid;
    // the chooser's click is the caller's to connect.
    void addChosenEdit(QGridLayout* grid, int row, const QString& caption, const char* name, TChosenEdit& target);

    virtual void load() = 0;
    virtual void save() = 0;
    // Escape closes with Cancel in any case (the close then asks), else only
    // while nothing is changed.
    virtual bool escapeAlwaysCancels() const { return false; }
    virtual bool hasHelp() const { return true; }

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TJTransport& m_connection;
    QVBoxLayout* m_content = nullptr;
    QTimer* m_timer = nullptr;
    QPushButton* m_btOk = nullptr;
    QPushButton* m_btCancel = nullptr;
    bool m_modified = false;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_shownOnce = false;
};

} // namespace zx
