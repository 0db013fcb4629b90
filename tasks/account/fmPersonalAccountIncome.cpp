/*
 * Shows the payments of one invoice in a read-only grid with a summed footer. The constructor
 * defines the table and binds the grid to it while it is still empty; the first show event then
 * schedules load, which requests the payments from the kernel and appends one row for each. An
 * error on the way is shown as a warning and closes the dialog. The grid uses the table and the
 * layout model without owning them, so the destructor has to remove it first.
 */
#include "tasks/account/fmPersonalAccountIncome.h"

#include "core/data/Field.h"
#include "core/gui/FormTranslator.h"
#include "core/services/KernelAPI.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "tasks/account/PersonalAccountRules.h"
#include "tasks/account/fmPersonalAccount.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zx {

// The string sizes 15 and 50 are matched by the cuts in load, so change them together. The table
// is closed while its fields are replaced and is left open, ready for the grid.
void DefinePaymentFields(TJTable& table)
{
    table.close();
    table.clearFields();
    table.addField(QStringLiteral("id"), TFieldType::Integer, 0);
    table.addField(QStringLiteral("amount"), TFieldType::Float, 0);
    table.addField(QStringLiteral("bankDocNo"), TFieldType::String, 15);
    table.addField(QStringLiteral("bankDocDt"), TFieldType::DateTime, 0);
    table.addField(QStringLiteral("receiptDt"), TFieldType::DateTime, 0);
    table.addField(QStringLiteral("paymentDestination"), TFieldType::Memo, 0);
    table.addField(QStringLiteral("doc_descr"), TFieldType::String, 50);
    table.open();
}

TfmPersonalAccountIncome::TfmPersonalAccountIncome(TKernelAPI& kernel, int invoiceId, QWidget* parent)
    : QDialog(parent), m_kernel(kernel), m_invoiceId(invoiceId), m_layout(std::make_unique<GridLayoutModel>())
{
    setObjectName(QStringLiteral("fmPersonalAccountIncome"));
    setWindowTitle(QStringLiteral("Платежи"));
    resize(720, 300);
    tbPayments.setTrackChanges(false);
    DefinePaymentFields(tbPayments);
    auto* layout = new QVBoxLayout(this);
    GridLayoutModel& l = *m_layout;
    l.showFooter = true;
    const int band = l.addBand(QString());
    // Returns the column's index so that the caller can set more on it, as the amount column does
    // for its footer. The id and the bank document's number and date get no column; the last two
    // are seen through doc_descr.
    const auto col = [&](const char* field, const char* caption, int width) {
        const int c = l.addColumn(QLatin1String(field), band, width);
        l.column(c).fieldName = QLatin1String(field);
        l.column(c).caption = QString::fromUtf8(caption);
        return c;
    };
    col("doc_descr", "Платёжное поручение", 180);
    col("receiptDt", "Дата поступения", 110);
    const int amount = col("amount", "Сумма, р.", 100);
    l.column(amount).footerSummary = TSummaryType::Sum;
    l.column(amount).footerFormat = QStringLiteral("### ###.##");
    col("paymentDestination", "Назначение", 300);
    grid = new GridView(this);
    grid->setObjectName(QStringLiteral("grid"));
    // The grid gets a bare pointer, and m_layout stays the owner.
    grid->setLayoutModel(m_layout.get());
    grid->setReadOnly(true);
    grid->setDataSet(&tbPayments);
    SetAccountDisplayFormats(tbPayments);
    ApplyAccountColumns(*grid, l);
    layout->addWidget(grid, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    TranslateComponent(this);
}

// Qt would delete the child grid only in the base class destructor, after tbPayments and m_layout
// are gone. Deleting it here keeps it from outliving the data it points to.
TfmPersonalAccountIncome::~TfmPersonalAccountIncome()
{
    delete grid;
    grid = nullptr;
}

void TfmPersonalAccountIncome::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_loaded) {
        m_loaded = true;
        // The request runs from the event loop and not inside the show event, so the window can
        // appear first and a failed load has a shown dialog to reject. Passing this as context
        // drops the timer if the dialog is destroyed earlier.
        QTimer::singleShot(10, this, [this] { load(); });
    }
}

void TfmPersonalAccountIncome::load()
{
    // Set here too, so that a direct call made before the dialog is shown is not repeated by
    // showEvent.
    m_loaded = true;
    try {
        const TAccountDocument d = TAccountDocument::parse(m_kernel.getAccountPayments(m_invoiceId));
        // Every row is the root's child, whatever it is called.
        tbPayments.close();
        tbPayments.open();
        // The fields are looked up once, after the table is reopened, and reused for every row.
        TField* fId = tbPayments.fieldByName(QStringLiteral("id"));
        TField* fAmount = tbPayments.fieldByName(QStringLiteral("amount"));
        TField* fNo = tbPayments.fieldByName(QStringLiteral("bankDocNo"));
        TField* fDt = tbPayments.fieldByName(QStringLiteral("bankDocDt"));
        TField* fReceipt = tbPayments.fieldByName(QStringLiteral("receiptDt"));
        TField* fDest = tbPayments.fieldByName(QStringLiteral("paymentDestination"));
        TField* fDescr = tbPayments.fieldByName(QStringLiteral("doc_descr"));
        for (const TAccountFields& r : d.rootRows()) {
            tbPayments.append();
            // An id or amount that does not read as a number leaves the field unset rather than
            // storing a zero.
            if (const std::optional<double> id = AccountNumber(FieldText(r, QStringLiteral("id"))))
                fId->setAsInteger(qint64(*id));
            if (const std::optional<double> a = AccountNumber(FieldText(r, QStringLiteral("amount"))))
                fAmount->setAsFloat(*a);
            const QString no = FieldText(r, QStringLiteral("bankDocNo"));
            fNo->setAsString(no.left(15));
            const QDate dt = AccountDate(FieldText(r, QStringLiteral("bankDocDt")));
            // The payment dates carry no time, so midnight is used; an invalid date leaves the
            // field unset.
            if (dt.isValid())
                fDt->setAsDateTime(QDateTime(dt, QTime(0, 0)));
            const QDate receipt = AccountDate(FieldText(r, QStringLiteral("receiptDt")));
            if (receipt.isValid())
                fReceipt->setAsDateTime(QDateTime(receipt, QTime(0, 0)));
            fDest->setAsString(FieldText(r, QStringLiteral("paymentDestination")));
            // The description is composed here from the full document number, not the one cut to
            // 15 characters, and is itself cut to 50.
            fDescr->setAsString(PaymentDescr(no, dt).left(50));
            tbPayments.post();
        }
        // Appending leaves the cursor on the last row, so it is moved back to the top.
        tbPayments.first();
    } catch (...) {
        ShowWarning(ExceptionMessage(std::current_exception()));
        reject();
    }
}

TfmPersonalAccountIncome::TRunner& TfmPersonalAccountIncome::runner()
{
    static TRunner r;
    return r;
}

// A runner replaces exec, so unless it shows the dialog no show event comes and it has to call
// load itself to get rows.
void TfmPersonalAccountIncome::execute(TKernelAPI& kernel, int invoiceId, QWidget* parent)
{
    TfmPersonalAccountIncome d(kernel, invoiceId, parent);
    if (runner()) {
        runner()(d);
        return;
    }
    d.exec();
}

} // namespace zx
