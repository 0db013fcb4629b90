#include "stock/warehouse/fmReserveRemovalDialog.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FolderTree.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace zx {

namespace {

struct TReserveRemovalChoice {
    const char* fi;
    const char* title;
};

TReserveRemovalChoice reserveRemovalChoice(const QString& table)
{
    if (table == QLatin1String("tbFirm"))
        return {"fiFirm", "Выбор организации"};
    if (table == QLatin1String("tbWarehouse"))
        return {"fiWarehouse", "Выбор склада"};
    return {"fiClient", "Выбор контрагента"};
}

QToolButton* reserveRemovalButton(QWidget* parent, const QString& name, const QString& icon, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(QIcon::fromTheme(icon));
    b->setText(text);
    b->setToolTip(text);
    return b;
}

} // namespace

TfmReserveRemovalDialog::TfmReserveRemovalDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(formClass());
    setWindowTitle(QStringLiteral("Фильтрация заявок покупателей"));
    auto* grid = new QGridLayout;
    const auto box = [this](const char* name, const QString& caption) {
        auto* b = new QCheckBox(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    lbDate = box("lbDate", QStringLiteral("Дата заявки:"));
    lbFirm = box("lbFirm", QStringLiteral("Организация:"));
    lbWarehouse = box("lbWarehouse", QStringLiteral("Склад:"));
    lbClient = box("lbClient", QStringLiteral("Контрагент:"));
    edDate = new TDateInterval(this);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->SetAutoSetting(TDateAutoSetting::dasNone);
    const QDate today = QDate::currentDate();
    edDate->SetDates(QDate(today.year(), 1, 1), QDate(today.year(), 12, 31));
    grid->addWidget(lbDate, 0, 0);
    grid->addWidget(edDate, 0, 1);

    const auto editor = [this, grid](int row, QCheckBox* label, const char* name, QLineEdit*& edit,
                                     QToolButton*& chooseButton, QToolButton*& cardButton) {
        edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        const QString base = QLatin1String(name).mid(2);
        chooseButton = reserveRemovalButton(this, QStringLiteral("bt") + base, QStringLiteral("edit-find"),
                                            QStringLiteral("Выбрать"));
        cardButton = reserveRemovalButton(this, QStringLiteral("bt") + base + QStringLiteral("Card"),
                                          QStringLiteral("document-properties"), QStringLiteral("Открыть карточку"));
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(edit, 1);
        line->addWidget(chooseButton);
        line->addWidget(cardButton);
        grid->addWidget(label, row, 0);
        grid->addLayout(line, row, 1);
    };
    editor(1, lbFirm, "edFirm", edFirm, btFirm, btFirmCard);
    editor(2, lbWarehouse, "edWarehouse", edWarehouse, btWarehouse, btWarehouseCard);
    editor(3, lbClient, "edClient", edClient, btClient, btClientCard);
    grid->setColumnStretch(1, 1);

    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addStretch(1);
    root->addLayout(MakeOkCancelRow(this, btOk, btCancel));
    resize(460, sizeHint().height());

    chooser = [this](const QString& table, qint64& id, QString& name) {
        const TReserveRemovalChoice c = reserveRemovalChoice(table);
        int chosen = int(id);
        QString shown = name;
        if (!ChooseModalValue(TfmManager::findFmInterface(QLatin1String(c.fi)), this, table, QStringLiteral("name"),
                              QString(), QString::fromUtf8(c.title), chosen, shown))
            return false;
        id = chosen;
        name = shown;
        return true;
    };
    cardOpener = [](const QString& cardInterface, qint64 id) {
        TFmInterface* card = TfmManager::findFmInterface(cardInterface);
        if (!card)
            return;
        card->open({}, QString::number(id), true);
    };

    for (QCheckBox* b : {lbDate, lbFirm, lbWarehouse, lbClient})
        connect(b, &QCheckBox::toggled, this, [this] { enableEditors(); });
    const auto bind = [this](QToolButton* b, const std::function<void()>& work) {
        connect(b, &QToolButton::clicked, this, [work] { Guarded(work); });
    };
    bind(btFirm, [this] { choose(QStringLiteral("tbFirm"), m_firmId, edFirm); });
    bind(btWarehouse, [this] { choose(QStringLiteral("tbWarehouse"), m_warehouseId, edWarehouse); });
    bind(btClient, [this] { choose(QStringLiteral("tbClient"), m_clientId, edClient); });
    bind(btFirmCard, [this] { openCard(QStringLiteral("fiFirmCard"), m_firmId); });
    bind(btWarehouseCard, [this] { openCard(QStringLiteral("fiWarehouseCard"), m_warehouseId); });
    bind(btClientCard, [this] { openCard(QStringLiteral("fiClientCard"), m_clientId); });
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    enableEditors();
    TranslateComponent(this);
}

void TfmReserveRemovalDialog::enableEditors()
{
    edDate->setEnabled(lbDate->isChecked());
    for (auto [box, edit, choose, card] :
         {std::tuple{lbFirm, edFirm, btFirm, btFirmCard}, std::tuple{lbWarehouse, edWarehouse, btWarehouse, btWarehouseCard},
          std::tuple{lbClient, edClient, btClient, btClientCard}}) {
        const bool on = box->isChecked();
        edit->setEnabled(on);
        choose->setEnabled(on);
        card->setEnabled(on);
    }
}

TReserveRemovalFilter TfmReserveRemovalDialog::filter() const
{
    TReserveRemovalFilter f;
    f.byDate = lbDate->isChecked();
    f.dateFrom = QDateTime(edDate->Date1(), QTime(0, 0));
    f.dateTo = QDateTime(edDate->Date2(), QTime(23, 59, 59, 999));
    f.byFirm = lbFirm->isChecked();
    f.firmId = m_firmId;
    f.byWarehouse = lbWarehouse->isChecked();
    f.warehouseId = m_warehouseId;
    f.byClient = lbClient->isChecked();
    f.clientId = m_clientId;
    return f;
}

void TfmReserveRemovalDialog::setFirm(qint64 id, const QString& name)
{
    m_firmId = id > 0 ? id : 0;
    edFirm->setText(m_firmId ? name : QString());
}

void TfmReserveRemovalDialog::setWarehouse(qint64 id, const QString& name)
{
    m_warehouseId = id > 0 ? id : 0;
    edWarehouse->setText(m_warehouseId ? name : QString());
}

void TfmReserveRemovalDialog::setClient(qint64 id, const QString& name)
{
    m_clientId = id > 0 ? id : 0;
    edClient->setText(m_clientId ? name : QString());
}

void TfmReserveRemovalDialog::choose(const QString& table, qint64& id, QLineEdit* edit)
{
    qint64 chosen = id;
    QString name = edit->text();
    if (!chooser || !chooser(table, chosen, name))
        return;
    id = chosen > 0 ? chosen : 0;
    edit->setText(id ? name : QString());
}

void TfmReserveRemovalDialog::openCard(const QString& cardInterface, qint64 id)
{
    if (id > 0 && cardOpener)
        cardOpener(cardInterface, id);
}

} // namespace zx
