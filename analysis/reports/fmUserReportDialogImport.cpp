#include "analysis/reports/fmUserReportDialogImport.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "core/wire/FieldType.h"
#include "core/wire/JValue.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace zx {

TfmUserReportDialogImport::TfmUserReportDialogImport(TJClient* client, const TUserReportFile& report, QWidget* parent)
    : QDialog(parent), m_client(client), m_report(report)
{
    setObjectName(QStringLiteral("TfmUserReportDialogImport"));
    setWindowTitle(Translate(QStringLiteral("Импорт отчёта")));
    auto* main = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Translate(QStringLiteral("Наименование:")), this), 0, 0);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMinimumWidth(320);
    grid->addWidget(edName, 0, 1, 1, 2);
    grid->addWidget(new QLabel(Translate(QStringLiteral("Категория:")), this), 1, 0);
    edCategory = new QLineEdit(this);
    edCategory->setObjectName(QStringLiteral("edCategory"));
    edCategory->setReadOnly(true);
    grid->addWidget(edCategory, 1, 1);
    btCategory = new QToolButton(this);
    btCategory->setObjectName(QStringLiteral("btCategory"));
    btCategory->setText(QStringLiteral("..."));
    grid->addWidget(btCategory, 1, 2);
    main->addLayout(grid);
    chbPublic = new QCheckBox(Translate(QStringLiteral("Общедоступный")), this);
    chbPublic->setObjectName(QStringLiteral("chbPublic"));
    main->addWidget(chbPublic);
    auto* box = new QDialogButtonBox(this);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btOk"));
    box->addButton(Translate(QStringLiteral("Отмена")), QDialogButtonBox::RejectRole);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    main->addWidget(box);
    main->setSizeConstraint(QLayout::SetFixedSize);

    category.addField(QStringLiteral("id"), TFieldType::Integer);
    category.addField(QStringLiteral("userReportCategory_id"), TFieldType::Integer);
    category.addField(QStringLiteral("userReportCategory"), TFieldType::String, 250);
    category.open();
    category.append();

    edName->setText(m_report.name);
    chbPublic->setChecked(m_report.isPublic);
    // The category travels by name; the name comes from outside, so it is a
    // parameter, never a piece of the statement.
    if (m_client && !m_report.userReportCategory.isEmpty()) {
        TJTable found;
        found.JClient = m_client;
        found.SQL = {QStringLiteral("select id from tbUserReportCategory where name = ?")};
        found.addParam(TJValue(m_report.userReportCategory), TFieldType::String);
        found.selectFromDB(30);
        if (!found.isEmpty()) {
            category.fieldByName(QStringLiteral("userReportCategory_id"))
                ->setAsInteger(found.fieldByName(QStringLiteral("id"))->asInteger());
            category.fieldByName(QStringLiteral("userReportCategory"))->setAsString(m_report.userReportCategory);
        }
    }
    edCategory->setText(category.fieldByName(QStringLiteral("userReportCategory"))->asString());
    connect(btCategory, &QToolButton::clicked, this, [this] {
        Guarded([&] {
            chooseCategory()(*this);
            if (categoryId() <= 0) {
                category.fieldByName(QStringLiteral("userReportCategory_id"))->clear();
                category.fieldByName(QStringLiteral("userReportCategory"))->clear();
            }
            edCategory->setText(category.fieldByName(QStringLiteral("userReportCategory"))->asString());
        });
    });
}

std::function<void(TfmUserReportDialogImport&)>& TfmUserReportDialogImport::chooseCategory()
{
    static std::function<void(TfmUserReportDialogImport&)> choose = [](TfmUserReportDialogImport& d) {
        TFmInterface* categories = TfmManager::findFmInterface(QStringLiteral("fiUserReportCategory"));
        if (!categories)
            throw Error(Translate(QStringLiteral("Не реализовано в этой версии")));
        categories->showModalDialog(&d.category, QStringLiteral("userReportCategory"), QStringLiteral("Категория"),
                                    categories, QStringLiteral("id"), QStringLiteral("name"), QString(), QString(),
                                    &d);
    };
    return choose;
}

int TfmUserReportDialogImport::categoryId() const
{
    const TField* id = category.fieldByName(QStringLiteral("userReportCategory_id"));
    return id->isNull() ? 0 : id->asInteger();
}

qint64 TfmUserReportDialogImport::insertReport()
{
    if (!m_client)
        throw Error(Translate(QStringLiteral("Нет соединения с сервером.")));
    const int categoryKey = categoryId();
    const std::vector<TJValue> values{TJValue(m_report.userReportType_id),
                                      categoryKey > 0 ? TJValue(categoryKey) : TJValue(),
                                      TJValue(edName->text()),
                                      TJValue(m_report.descr),
                                      TJValue(m_report.source_fi),
                                      TJValue(m_report.reportXml),
                                      TJValue(chbPublic->isChecked()),
                                      TJValue(m_client->getUserID())};
    m_insertedId = TSystemRequests(*m_client).insertRec(
        QStringLiteral("tbUserReport"),
        QStringLiteral("id;userReportType_id;userReportCategory_id;name;descr;source_fi;reportXml;isPublic;user_id"),
        values, 30);
    return m_insertedId;
}

void TfmUserReportDialogImport::done(int result)
{
    // A refused insert leaves the dialog open with what the user chose.
    if (result == QDialog::Accepted && !Guarded([&] { insertReport(); }))
        return;
    QDialog::done(result);
}

} // namespace zx
