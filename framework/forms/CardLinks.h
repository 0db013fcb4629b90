#pragma once

#include "framework/base/FmInterface.h"

#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace zx {

class TFmInterface;
class TJClient;
class TJTable;

// The key of a window linked to a record: "<table id>-<record id>".
QString LinkedWindowKey(int tableId, qint64 recordId);
// The first entity interface of the program whose FormClass is the class.
TFmInterface* FindInterfaceByFormClass(const QString& formClass);

// The windows a card opens about its record (history, register movements,
// document subordination) and the merge of two reference elements. The card
// embeds one and tells it the record.
class TCardLinks {
public:
    static constexpr const char* kHistory = "TfmHistory";
    static constexpr const char* kRegMoving = "TfmRegMoving";
    static constexpr const char* kDocSubordination = "TfmDocSubordination";

    QPointer<QWidget> card;
    QPointer<TFmInterface> fi;
    TJClient* connection = nullptr;
    // The card's table, positioned on its record.
    TJTable* table = nullptr;
    // The schema id of the card's update table; the update table's name
    // (empty when the selection has none).
    int tableId = 0;
    QString updateTable;
    bool modal = false;

    // Saves the card with reload; raises on failure.
    std::function<void()> SaveRecord;
    // The card has unposted changes.
    std::function<bool()> HasChanges;

    // Seams of the merge: the dialogs; the program's by default.
    std::function<bool(TFmInterface* fi, TJTable* table, const QString& nameField, qint64& first, qint64& second,
                       QString& firstName, QString& secondName)>
        ExecMergeDialog;
    std::function<void(const QString& firstName, const QString& secondName, int processId)> ExecMergeProgress;

    qint64 recordId() const;

    // Each returns the window opened (null when nothing was opened, or for a
    // modal window once it closed).
    QWidget* openHistory();
    QWidget* openRegMoving();
    QWidget* openDocSubordination();
    // "Объединить элементы...": returns the merge's process id, 0 when
    // nothing was started.
    int startMerge();

    // The name field of the merge: "name" when the table has it, else the
    // given first header row's field.
    static QString mergeNameField(const TJTable& table, const QString& firstRowField);
    QString firstRowField;

    // The commands follow the availability of their windows: a form class
    // not registered in this version leaves the command greyed with the tip.
    static void bindAction(QAction* action, const QString& formClass);

private:
    QWidget* open(const QString& formClass, const QVariantList& values);
    // Asks to save an unsaved (or, with changes, a changed) record; false
    // when the user declines.
    bool saveFirst(bool alsoWhenChanged);
};

} // namespace zx
