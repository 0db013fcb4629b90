#pragma once

#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "framework/base/InternalForm.h"
#include "framework/base/RecordCardCore.h"
#include "logistics/crm/CrmTaskRules.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolBar;

namespace zx {

class TCardAttachments;
class TCrmTaskTablePort;
class TfrTable;
struct TFmGridDrawArgs;
struct TFmMenuArgs;

// The card of one CRM task: its type, status, executor, the planned and the
// real period kept consistent by the task's rules, the client block, the
// texts, the reminders and the client's other tasks. Hand-built rather than
// a generic card, because its rows follow the type's flags.
class TfmCrmTaskCard : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmCrmTaskCard";
    static void registerClass();

    explicit TfmCrmTaskCard(QWidget* parent = nullptr);
    ~TfmCrmTaskCard() override;

    // Saves (the record's checks first); nothing to save returns at once.
    bool apply(bool reload);
    void refreshCard();
    void notifyRecordChanged();
    void updateLayout();
    void updateRights() override {}
    void recordChanged(const QString&, const QString&) override {}

    void refreshClick();
    void deleteClick();
    void duplicateClick();
    void newClick();
    void privacyClick(bool down);
    bool canClose();
    bool hasChanges() const;
    QString key() const { return m_card.key; }
    bool modal() const { return m_card.modal; }
    // The first load is done and the card still open.
    bool loaded() const { return m_loaded && !m_card.closing; }

    // The copy and current-time commands of the start, duration and end rows.
    void copyStart();
    void copyDuration();
    void copyEnd();
    void setCurrentStart();
    void setCurrentEnd();

    // A character typed into a read-only choice editor: one of the set
    // opens that editor's chooser with it; true when it was taken.
    bool typeInto(QLineEdit* editor, const QString& text);
    // Button 0 of a choice editor (and its click): the chooser with the
    // pending search text.
    void chooseFor(QLineEdit* editor);
    // A further button of a choice editor (1 or 2): the employee's, client's
    // or contact person's card; button 0 is chooseFor.
    void choiceButton(QLineEdit* editor, int button);
    QString pendingSearch() const { return m_pendingSearch; }

    // "Добавить" above a memo: the standard wordings of the task's type for
    // it, offered in pmWordings under the button; none offered, no menu.
    void wordingsClick(QPlainTextEdit* memo);
    // A chosen wording: the memo's text gets it as its last line.
    void addWording(QPlainTextEdit* memo, const QString& wording);

    // The history page: row (in the grid's order) opens that task's card.
    void openHistoryRow(int row);
    // The interface's handlers for the history page: editing a row opens its
    // task, the card's own task is drawn bold. Both leave other tables alone.
    static void fiCrmTaskCardMenuEdit(TFmMenuArgs& a);
    static void fiCrmTaskCardGridDrawCell(TFmGridDrawArgs& a);

    // ---- Seams with the program's behaviour by default.
    // The chooser of a choice editor, given the editor's name and search text.
    std::function<void(const QString& editor, const QString& searchText)> OpenChooser;
    // The file "Прикрепить файл..." attaches; empty: cancelled.
    std::function<QString()> ChooseFile;
    // The card a further choice button opens: interface, key and values.
    std::function<void(const QString& fi, const QString& key, const QVariantList& values)> OpenCard;

    TJTable table;
    TSelection selection;
    TSelection historySelection;
    TCrmTaskRules& rules() { return *m_rules; }
    TCardAttachments* attachments() const { return m_attachments; }

    QToolBar* toolBar = nullptr;
    QAction* mnRefresh = nullptr;
    QAction* mnNewElement = nullptr;
    QAction* mnDuplicate = nullptr;
    QAction* mnApply = nullptr;
    QAction* mnDelete = nullptr;
    QAction* mnIsPrivate = nullptr;

    QLineEdit* edCrmTaskType = nullptr;
    QLineEdit* edName = nullptr;
    QComboBox* edStatus = nullptr;
    QLineEdit* ed_exec_employee = nullptr;
    QLabel* lbDeadline = nullptr;
    QLineEdit* edDeadline = nullptr;
    QLabel* lbExecPercent = nullptr;
    QComboBox* ed_exec_percent = nullptr;
    QWidget* rowStart = nullptr;
    QWidget* rowDuration = nullptr;
    QWidget* rowEnd = nullptr;
    QWidget* clientBlock = nullptr;
    QLineEdit* edClient = nullptr;
    QLineEdit* edContactPerson = nullptr;
    QCheckBox* edInitiatorIsClient = nullptr;
    QPlainTextEdit* edTaskDescr = nullptr;
    QPlainTextEdit* edExecNote = nullptr;
    QPushButton* btAddAim = nullptr;
    QPushButton* btAddResult = nullptr;
    QMenu* pmWordings = nullptr;
    QTabWidget* pageControl = nullptr;
    QWidget* tsReminders = nullptr;
    QWidget* tsHistory = nullptr;
    TfrTable* frHistory = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btApply = nullptr;

    // The editor of a field by the field's name (line edits and lists).
    QWidget* editorOf(const QString& field) const { return m_editors.value(field); }
    // The text an editor shows of its field.
    QString shownText(const QString& field) const;
    // Types text into the editor of field as its user does, then leaves it.
    void enterText(const QString& field, const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSelection();
    void buildForm();
    void buildHistory();
    void prepareHistory();
    void editRecord();
    void showRecord();
    void loadHistory();
    void beforePost();
    void clientSearch(const QString& search);
    QWidget* timeRow(const char* part, const QString& caption);
    QLineEdit* addLineEditor(const QString& field);
    QLineEdit* addChoice(const QString& field, const char* name, int buttons);

    TRecordCardCore m_card{*this, table, selection};
    std::unique_ptr<TCrmTaskTablePort> m_port;
    std::unique_ptr<TCrmTaskRules> m_rules;
    TCardAttachments* m_attachments = nullptr;
    QHash<QString, QWidget*> m_editors;
    QString m_pendingSearch;
    int m_showing = 0;
    bool m_loaded = false;
};

} // namespace zx
