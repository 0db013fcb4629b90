#pragma once

#include "framework/base/FormRights.h"

#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class QAction;
class QCloseEvent;
class QHBoxLayout;
class QPushButton;
class QTimer;
class QToolBar;
class QWidget;

namespace zx {

class TFmInterface;
class TJClient;
class TJTable;
class TSelection;

// What a form that edits one record as a card, over a selection of its own,
// does as every such card does: it takes the form manager's pending open
// request, reads the record again (a new one appended for a key of 0 or
// less), marks it deleted, deletes it, and asks before unsaved changes are
// lost. The form keeps its controls, its saving and its own state; it tells
// the core how through the hooks below.
class TRecordCardCore {
public:
    TRecordCardCore(QWidget& form, TJTable& table, TSelection& selection);

    // The interface, key ("-1" when none), modality, values and connection of
    // the pending open request; raises without an interface.
    void takeRequest();

    // Into edit (or a first record appended) unless editing already.
    void editRecord();
    // The common part of a reload: the record read again under the load
    // rights, the deletion mark shown on markAction, a record deleted
    // meanwhile reported and the card closed (false), a new one appended
    // with its zero defaults, the interface's after-insert event and the
    // request's values.
    bool loadRecord(QAction* markAction);
    // "Пометка об удалении": the record's own id marks it, 0 clears it.
    void markDeleted(bool down);
    // "Обновить": unsaved changes are offered for saving first.
    void refreshClick();
    // "Удалить": asked first; a new record is only dropped.
    void deleteClick();
    // The record's first load once the form is shown (see
    // TCardContext::loadAfterShow): a card that cannot show it goes without
    // the close question.
    QTimer* loadAfterShow(std::function<void()> load);
    // The title: the interface's Caption over the record once it has a key,
    // its CaptionNew before; the form manager is told.
    void updateCaption();
    // The close question; false keeps the card open.
    bool canClose();
    // The form's closeEvent: the question, the interface's close event, the
    // position stored and the form let go.
    void closeEvent(QCloseEvent* event);

    QPointer<TFmInterface> fi;
    TJClient* connection = nullptr;
    QString key;
    bool modal = false;
    QVariantList values;
    std::unique_ptr<TFormRights> rights;
    // Set once the card is on its way out: no more questions.
    bool closing = false;
    // The warning for a record gone from the server, and the question
    // before a delete; a card may word them for its records.
    QString deletedWarning = QStringLiteral("Карточка была удалена.");
    QString deleteQuestion = QStringLiteral("Карточка будет удалена.");

    std::function<bool()> hasChanges;
    std::function<void(bool refresh)> apply;
    std::function<void()> refresh;
    // After the core threw the record's changes away (optional).
    std::function<void()> changesDropped;
    // After a delete: open lists read the record again.
    std::function<void()> recordChanged;
    // Before the form is let go: what it keeps of itself (optional).
    std::function<void()> storeState;

private:
    QWidget& m_form;
    TJTable& m_table;
    TSelection& m_selection;
};

// The commands of every such card, on a tool bar of the form: "Обновить"
// (F5), "Создать элемент", "Применить" (Ctrl+S), "Удалить" and the checkable
// "Пометка об удалении", each within the form only.
struct TRecordCardCommands {
    QToolBar* toolBar = nullptr;
    QAction* mnRefresh = nullptr;
    QAction* mnNewElement = nullptr;
    QAction* mnApply = nullptr;
    QAction* mnDelete = nullptr;
    QAction* mnDeleteRestore = nullptr;
};
TRecordCardCommands AddRecordCardCommands(QWidget& form);
// A further command of the card on its tool bar.
QAction* AddRecordCardCommand(QToolBar& toolBar, const char* name, const QString& caption);

// "OK", "Отмена" and "Применить" at the right of a row of their own.
struct TRecordCardButtons {
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btApply = nullptr;
    QHBoxLayout* row = nullptr;
};
TRecordCardButtons AddRecordCardButtons(QWidget& form);

} // namespace zx
