#include "tasks/steps/fmStepLog.h"

#include "core/gui/FormTranslator.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace zx {

QString StepLogText(const QString& descr)
{
    QString text = descr;
    for (QChar& c : text) {
        switch (c.unicode()) {
        case 8:
            c = QLatin1Char('\t');
            break;
        case 11:
            c = QLatin1Char('\n');
            break;
        case 12:
            c = QLatin1Char('\r');
            break;
        default:
            break;
        }
    }
    return text;
}

std::function<int(TfmStepLog&)>& TfmStepLog::execDialog()
{
    static std::function<int(TfmStepLog&)> exec = [](TfmStepLog& d) { return d.exec(); };
    return exec;
}

TfmStepLog::TfmStepLog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmStepLog"));
    setWindowTitle(QStringLiteral("Запись лога задачи"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    imType = new QLabel(this);
    imType->setObjectName(QStringLiteral("imType"));
    lbType = new QLabel(this);
    lbType->setObjectName(QStringLiteral("lbType"));
    QFont bold = lbType->font();
    bold.setBold(true);
    lbType->setFont(bold);
    head->addWidget(imType);
    head->addWidget(lbType, 1);
    layout->addLayout(head);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Задача:"), this), 0, 0);
    edStep = new QLineEdit(this);
    edStep->setObjectName(QStringLiteral("edStep"));
    edStep->setReadOnly(true);
    fields->addWidget(edStep, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Дата:"), this), 1, 0);
    edDate = new QLineEdit(this);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setReadOnly(true);
    fields->addWidget(edDate, 1, 1);
    layout->addLayout(fields);
    mmDescr = new QPlainTextEdit(this);
    mmDescr->setObjectName(QStringLiteral("mmDescr"));
    mmDescr->setReadOnly(true);
    mmDescr->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setFamilies({QStringLiteral("Courier New"), fixed.family()});
    mmDescr->setFont(fixed);
    mmDescr->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmDescr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(mmDescr, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(btClose);
    layout->addLayout(buttons);
    resize(560, 360);
    TranslateComponent(this);
    if (!TfmManager::managers().empty())
        TfmManager::managers().front()->settings().loadPosition(QString(), this, true);
}

TfmStepLog::~TfmStepLog()
{
    if (!TfmManager::managers().empty())
        TfmManager::managers().front()->settings().saveStoredPosition(this);
}

void TfmStepLog::setRecord(const QString& stepName, int type, const QDateTime& dt, const QString& descr)
{
    const bool error = type == 1;
    const QStyle::StandardPixmap icon = error ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
    imType->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
    lbType->setText(Translate(error ? QStringLiteral("   Ошибка") : QStringLiteral("   Событие")));
    edStep->setText(stepName);
    edDate->setText(dt.isValid() ? dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString());
    mmDescr->setPlainText(StepLogText(descr));
}

} // namespace zx
