#include "audit/fmVMAuditUnloadingDate.h"

#include "audit/formats/AuditFormatsServices.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/controls/FolderTree.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TfmVMAuditUnloadingDate::TfmVMAuditUnloadingDate(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmVMAuditUnloadingDate"));
    setWindowTitle(QStringLiteral("Выгрузка файлов аудита"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* label = new QLabel(QStringLiteral("Интервал времени аудита:"), this);
    const QDate today = QDate::currentDate();
    edDate1 = new QLineEdit(today.addDays(-1).toString(QStringLiteral("dd.MM.yyyy")), this);
    edDate2 = new QLineEdit(today.toString(QStringLiteral("dd.MM.yyyy")), this);
    edDate1->setObjectName(QStringLiteral("edDate1"));
    edDate2->setObjectName(QStringLiteral("edDate2"));
    auto* dates = new QHBoxLayout;
    dates->addWidget(edDate1);
    dates->addWidget(new QLabel(QStringLiteral("—"), this));
    dates->addWidget(edDate2);
    QHBoxLayout* buttons = MakeOkCancelRow(this, btOk, btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(dates);
    layout->addLayout(buttons);
    connect(btOk, &QPushButton::clicked, this, [this] {
        if (Guarded([this] {
                (void)startDate();
                (void)endDate();
            }))
            accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

QDateTime TfmVMAuditUnloadingDate::parseDate(const QString& text, bool* hasTime)
{
    const QString t = text.trimmed();
    for (const char* format : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy H:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy H:mm"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
        if (dt.isValid()) {
            if (hasTime)
                *hasTime = true;
            return dt;
        }
    }
    const QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    if (hasTime)
        *hasTime = false;
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

QDateTime TfmVMAuditUnloadingDate::startDate() const
{
    const QDateTime dt = parseDate(edDate1->text());
    if (!dt.isValid())
        throw Error(Translate(QStringLiteral("Укажите интервал времени аудита.")));
    return dt;
}

QDateTime TfmVMAuditUnloadingDate::endDate() const
{
    bool hasTime = false;
    const QDateTime dt = parseDate(edDate2->text(), &hasTime);
    if (!dt.isValid())
        throw Error(Translate(QStringLiteral("Укажите интервал времени аудита.")));
    return AuditUnloadPeriodEnd(dt, hasTime);
}

} // namespace zx
