#pragma once

#include "framework/grid/NullableDateEdit.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace zx {

class TfmTable;
class TJClient;

// What the dialog's choices ask the server to repost (request 59).
struct TReactualizationRequest {
    // 1 the first document's date, 2 where the posting order broke, 0 startDate.
    int startMode = 2;
    QDateTime startDate;
    // 1 the last document's date, 0 endDate.
    int endMode = 1;
    QDateTime endDate;
    // 0 posted only, 1 unposted only, 2 both.
    int kinds = 0;
};

// "Проведение документов": the range and the kinds of documents to repost.
// OK closes it only once the kinds are chosen and, where unposted documents
// are to be posted, the user agreed to it.
class TfmReactualization : public QDialog {
    Q_OBJECT
public:
    explicit TfmReactualization(QWidget* parent = nullptr);

    // The connection "Обновить" asks; not owned.
    void setConnection(TJClient* connection) { m_connection = connection; }

    // The dates are those of the date edits whatever the modes (invalid for
    // an empty edit), at midnight.
    TReactualizationRequest request() const;

    // ---- Seam; by default request 74 over the connection. Invalid when the
    // posting order is not broken.
    std::function<QDateTime()> BadDate;

    // "Обновить": the break date into the caption of rbStartFirstBadDoc.
    void refreshBadDate();
    void btOkClick();

    QRadioButton* rbStartFirstDoc = nullptr;
    QRadioButton* rbStartExplicit = nullptr;
    TNullableDateEdit* edStartDate = nullptr;
    QRadioButton* rbStartFirstBadDoc = nullptr;
    QLabel* lbRefreshBadDate = nullptr;
    QCheckBox* chbActual = nullptr;
    QCheckBox* chbNonactual = nullptr;
    QRadioButton* rbEndExplicit = nullptr;
    TNullableDateEdit* edEndDate = nullptr;
    QRadioButton* rdEndLastDoc = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

private:
    void followRadio(QRadioButton* explicitButton, TNullableDateEdit* edit);

    TJClient* m_connection = nullptr;
};

// The document journal's action "Проведение документов...": the dialog, the
// reposting started over the journal's connection, its progress shown
// modally, then the journal reloaded. Cancelling the dialog does nothing; a
// refused start raises its error before any progress window is shown.
void RepostDocumentsFromJournal(TfmTable* journal);

// A document's or the break's date as the reposting windows write it: the
// time follows only when it is not midnight.
QString ReactualizationDateTimeText(const QDateTime& dateTime);

} // namespace zx
