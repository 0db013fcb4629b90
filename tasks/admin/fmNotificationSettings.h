#pragma once

#include "mainwindow/MainServices.h"

#include <QTableWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;

namespace zx {

// A delivery timetable: one time a row, shown sorted. A typed time is posted
// when its editor closes: blanks become zeros, and a time that is no time of
// day is refused with "Неверное время." and edited again.
class TTimetableGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TTimetableGrid(QWidget* parent = nullptr);

    void setTimes(const QStringList& times);
    // The posted times in the grid's (ascending) order.
    QStringList times() const;

    // "Добавить": a new row being inserted, its editor open.
    void appendRow();
    // "Удалить": cancels the row being inserted, else deletes the current row.
    void deleteRow();
    // Posts what is typed in the open editor; false (told) when refused.
    bool postPending();
    // The post of a typed time into a row; false (told) when refused.
    bool postTime(int row, const QString& typed);

    // A posted time, an inserted row dropped or a row deleted.
    std::function<void()> OnChange;

private:
    void sortTimes();
    // The row appended and not posted yet; -1 without one.
    int m_inserting = -1;
};

// "Уведомления и отчёты о состоянии ТА": setting 1004, what the server sends
// about the machines and when: e-mail and SMS notifications of events,
// scheduled state reports, the criteria of two events and the SMS about
// delivered audit files. Every save rebuilds the document.
class TfmNotificationSettings : public TParamsDialog {
    Q_OBJECT
public:
    explicit TfmNotificationSettings(TJTransport& connection, QWidget* parent = nullptr);
    ~TfmNotificationSettings() override;

    // The message the audit delivery SMS gets when none is stored.
    static QString defaultAuditMessage();
    // The tags a menu offers, in its order; an empty tag is the separator.
    enum class TTagMenu { Notification, Report, Audit };
    static QStringList menuTags(TTagMenu menu);

    // The tag put into the editor of the "Вставить" button pressed last, in
    // place of its selection.
    void insertTag(const QString& tag);
    // Remembers the editor the menu's tag goes into and opens the menu below
    // the button (tests call it with show = false).
    void openTagMenu(QToolButton* button, bool show = true);

    void done(int result) override;

    QTabWidget* pageControl = nullptr;
    // E-mail notifications.
    QCheckBox* edNMOperator = nullptr;
    QCheckBox* edNMCoordinator = nullptr;
    QCheckBox* edNMDisconnection = nullptr;
    QCheckBox* edNMNormalState = nullptr;
    QLineEdit* edNMSubject = nullptr;
    QPlainTextEdit* edNMText = nullptr;
    QLineEdit* edNMWork1 = nullptr;
    QLineEdit* edNMWork2 = nullptr;
    QLineEdit* edNMHoliday1 = nullptr;
    QLineEdit* edNMHoliday2 = nullptr;
    QToolButton* btNMSubject = nullptr;
    QToolButton* btNMText = nullptr;
    // SMS notifications.
    QCheckBox* edNSOperator = nullptr;
    QCheckBox* edNSCoordinator = nullptr;
    QCheckBox* edNSDisconnection = nullptr;
    QCheckBox* edNSNormalState = nullptr;
    QComboBox* edNSLimit = nullptr;
    QPlainTextEdit* edNSText = nullptr;
    QLineEdit* edNSWork1 = nullptr;
    QLineEdit* edNSWork2 = nullptr;
    QLineEdit* edNSHoliday1 = nullptr;
    QLineEdit* edNSHoliday2 = nullptr;
    QToolButton* btNSText = nullptr;
    // E-mail reports.
    QCheckBox* edRMOperator = nullptr;
    QCheckBox* edRMCoordinator = nullptr;
    QLineEdit* edRMSubject = nullptr;
    QPlainTextEdit* edRMText = nullptr;
    QToolButton* btRMText = nullptr;
    TTimetableGrid* grMWork = nullptr;
    TTimetableGrid* grMHoliday = nullptr;
    // SMS reports.
    QCheckBox* edRSOperator = nullptr;
    QCheckBox* edRSCoordinator = nullptr;
    QComboBox* edRSCountLimit = nullptr;
    QPlainTextEdit* edRSText = nullptr;
    QToolButton* btRSText = nullptr;
    TTimetableGrid* grSWork = nullptr;
    TTimetableGrid* grSHoliday = nullptr;
    // Criteria.
    QComboBox* edDisconnectionDelay = nullptr;
    QCheckBox* edNoChangeIsError = nullptr;
    // Audit delivery.
    QCheckBox* edAuditSendSms = nullptr;
    QComboBox* edAuditMaxDelay = nullptr;
    QPlainTextEdit* edAuditText = nullptr;
    QToolButton* btAuditText = nullptr;

    QMenu* mnNotification = nullptr;
    QMenu* mnReport = nullptr;
    QMenu* mnAudit = nullptr;

protected:
    void load() override;
    void save() override;

private:
    QLineEdit* intervalEdit(const char* name);
    QToolButton* tagButton(const char* name, QWidget* editor, QMenu* menu);
    QMenu* tagMenu(TTagMenu kind);
    QWidget* timetableBox(QWidget* page, const QString& caption, const char* name, TTimetableGrid*& grid);
    bool postTimetables();

    QWidget* m_tagTarget = nullptr;
};

} // namespace zx
