#pragma once

#include "core/data/JTable.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace zx {

class TJClient;

// Finds the service document an audit was imported into by the audit's
// number. One document is the answer at once; several are offered in the
// choice window. On OK the caller reads documentId.
class TfmDocVmServiceSearch : public QDialog {
    Q_OBJECT
public:
    explicit TfmDocVmServiceSearch(TJClient* connection, QWidget* parent = nullptr);

    // The documents holding the audit.
    static QString searchSql(qint64 auditId);
    // The typed number, blanks around it ignored; raises "Введите номер
    // файла аудита." for nothing typed and "Неверно указан номер файла
    // аудита." for anything but a whole number.
    static qint64 auditIdOf(const QString& typed);

    // The search; a found document closes the dialog with OK, a refused
    // choice with Cancel, an error leaves it open with what was typed.
    void btOkClick();

    qint64 documentId = 0;
    TJTable table;
    QLineEdit* edAuditId = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TJClient* m_connection;
};

} // namespace zx
