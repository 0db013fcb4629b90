#include "service/fmDocVmServiceSearch.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/controls/FolderTree.h"
#include "service/fmDocVmServiceSearchDetail.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TfmDocVmServiceSearch::TfmDocVmServiceSearch(TJClient* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("TfmDocVmServiceSearch"));
    setWindowTitle(QStringLiteral("Поиск документа обслуживания ТА"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    table.setTrackChanges(false);

    auto* label = new QLabel(QStringLiteral("Номер файла аудита:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    edAuditId = new QLineEdit(this);
    edAuditId->setObjectName(QStringLiteral("edAuditId"));
    edAuditId->setMinimumWidth(160);
    edAuditId->installEventFilter(this);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(edAuditId, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(MakeOkCancelRow(this, btOk, btCancel));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Enter belongs to the edit, which searches; no default button takes it.
    btOk->setDefault(false);
    btOk->setAutoDefault(false);
    btCancel->setAutoDefault(false);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

QString TfmDocVmServiceSearch::searchSql(qint64 auditId)
{
    return QStringLiteral("select Main.id, Main.docNo, Main.docDt, Main.isActual, K.name as vmServiceKind from "
                          "tbDocVmService Main left join tbVmServiceKind K on K.id = Main.vmServiceKind_id where "
                          "Main.vmAudit_id = ")
           + QString::number(auditId);
}

qint64 TfmDocVmServiceSearch::auditIdOf(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        throw Error(Translate(QStringLiteral("Введите номер файла аудита.")));
    bool ok = false;
    // Only the number itself reaches the statement.
    const qint64 id = text.toLongLong(&ok);
    if (!ok)
        throw Error(Translate(QStringLiteral("Неверно указан номер файла аудита.")));
    return id;
}

void TfmDocVmServiceSearch::btOkClick()
{
    const qint64 auditId = auditIdOf(edAuditId->text());
    if (!m_connection)
        throw Error(Translate(QStringLiteral("Нет соединения с сервером.")));
    table.close();
    table.JClient = m_connection;
    table.SQL = {searchSql(auditId)};
    table.selectFromDB(30);
    if (table.isEmpty())
        throw Error(Translate(QStringLiteral("Документ не найден.")));
    table.first();
    if (table.recordCount() > 1) {
        TfmDocVmServiceSearchDetail choice(&table, this);
        if (choice.exec() != QDialog::Accepted) {
            reject();
            return;
        }
    }
    documentId = table.fieldByName(QStringLiteral("id"))->asLargeInt();
    accept();
}

bool TfmDocVmServiceSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edAuditId && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([this] { btOkClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zx
