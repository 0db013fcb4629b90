#pragma once

#include "core/data/JTable.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <functional>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;

namespace zx {

class DataSetModel;
class TFmInterface;
class TJTransport;
class TSqlHighlighter;

// The administrator's SQL console: the request log of the main connection,
// ad-hoc queries and statements, the server's threads, the translation of
// reference names into the interface language and two service requests.
class TfmSQLHistory : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQueryTimeoutSec = 3600;
    static constexpr int kStatementTimeoutSec = 90;
    static constexpr int kThreadsTimeoutSec = 30;

    explicit TfmSQLHistory(TJTransport& connection, QWidget* parent = nullptr);
    ~TfmSQLHistory() override;

    // The form class name the form manager creates the console by.
    static constexpr char kFormClass[] = "TfmSQLHistory";
    // Lets the form manager create the console on the program's main
    // connection; the console then belongs to the entity interface being
    // opened.
    static void registerFormClass(TJTransport& connection);
    // What the registered factory does: the console bound to the interface
    // of the pending open request ("Unknown TfmInterface." without one).
    static TfmSQLHistory* createForRequest(TJTransport& connection);

    TJTransport& connection() const { return m_connection; }
    // Null for a console made without the form manager.
    TFmInterface* fmInterface() const;

    // The query's rows; on the main connection, key field "id".
    TJTable table;
    // The server's threads: id, class, name, priority, isCurrent, loading.
    TJTable tbThread;

    QTabWidget* pcMain = nullptr;
    QWidget* tsHistory = nullptr;
    QWidget* tsQueries = nullptr;
    QWidget* tsThreads = nullptr;
    QWidget* tsTranslate = nullptr;
    QWidget* tsUserRequest = nullptr;

    QPlainTextEdit* meHistory = nullptr;
    QPlainTextEdit* meSQL = nullptr;
    QTableView* grResult = nullptr;
    QPlainTextEdit* meError = nullptr;
    QTableView* grThreads = nullptr;
    QLabel* lbThreadCount = nullptr;
    QPlainTextEdit* meTranslate = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    QAction* mnClear = nullptr;
    QAction* mnCopy = nullptr;
    QAction* mnClearSQL = nullptr;
    QAction* mnRun = nullptr;
    QAction* ToolButton2 = nullptr; // execute statement
    QAction* ToolButton1 = nullptr; // refresh threads
    QAction* mnInterruptThread = nullptr;
    QAction* mnTranslate = nullptr;
    QAction* N1 = nullptr; // copy the selected result rows

    DataSetModel* resultModel() const { return m_resultModel; }
    DataSetModel* threadModel() const { return m_threadModel; }
    TSqlHighlighter* highlighter() const { return m_highlighter; }

    // Failures of thread, translation and service requests, raised from a
    // slot: the application's handler. The default shows an Error's message
    // and keeps an Abort silent.
    std::function<void(std::exception_ptr)> errorHandler;

    // ---- Handlers. Query and statement failures go to the error box; the
    // others raise.
    void mnClearClick();
    void mnCopyClick();
    void mnClearSQLClick();
    void mnRunClick();
    void ToolButton2Click();
    void N1Click();
    void ToolButton1Click();
    void mnInterruptThreadClick();
    void mnTranslateClick();
    void Button1Click();
    void Button2Click();
    // F9 runs the query while the "Запросы" page is shown.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Shows the connection's log as it stands now.
    void refreshHistory();

    // The failure's message as the error box shows it.
    static QString errorBoxText(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildHistoryPage();
    void buildQueriesPage();
    void buildThreadsPage();
    void buildTranslatePage();
    void buildUserRequestPage();
    void translateWindow();
    void showQueryFailure(const QString& message);
    void captionThreads();
    void report(const QString& line);
    QAction* makeAction(QWidget* owner, const QString& name, const QString& caption,
                       void (TfmSQLHistory::*handler)());

    TJTransport& m_connection;
    QPointer<TFmInterface> m_fi;
    bool m_modal = false;
    bool m_positionLoaded = false;
    DataSetModel* m_resultModel = nullptr;
    DataSetModel* m_threadModel = nullptr;
    TSqlHighlighter* m_highlighter = nullptr;
    QTimer m_logWatch;
    qsizetype m_shownLogLines = -1;
    QString m_shownLastLine;
};

} // namespace zx
