/*
 * Composes a test receipt for a vending machine, sends it to the server and opens the resulting
 * receipt. The lines live in m_lines; the grid is a view that showLines() redraws whole and
 * lineEdited() reads back. makeCheck() gathers machine, sums and lines into a TSaleCheck. On a
 * timeout it keeps that check in m_unanswered and searches the database before offering to send
 * again. The moment in the check identifies the receipt across attempts, so a repeat has to carry
 * the same one. The chosen machine is stored on closing and restored by the constructor.
 */
#include "trade/fiscal/fmCashRegisterSale.h"

#include "core/connection/JTransport.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/services/KernelAPI.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/wire/Clock.h"
#include "core/wire/JValue.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "trade/fiscal/CashRegisterInterfaces.h"
#include "trade/fiscal/VmSaleRules.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zx {

namespace {

// Serves both as the object name and as the key under which the machine is stored, so changing it
// would lose the remembered choice.
const QString kSaleForm = QStringLiteral("TfmCashRegisterSale");
const QString kVmSetting = QStringLiteral("vm_id");

// The order has to match the header labels in the constructor and the texts in showLines();
// colCount stays last because it gives the number of columns.
enum TSaleColumn { colProduct, colQuantity, colPrice, colAmount, colNomenclature, colCount };

// The same receipt as far as the server can tell: machine, sums and lines.
bool sameSale(const TSaleCheck& a, const TSaleCheck& b)
{
    // The moment is left out of the comparison, since makeCheck() calls this to decide which
    // moment the new check gets.
    if (a.vmId != b.vmId || a.firmSetting != b.firmSetting || a.cashAmount != b.cashAmount
        || a.cashlessAmount != b.cashlessAmount || a.positions.size() != b.positions.size())
        return false;
    // Lines are compared by position: the same goods in another order count as a different
    // receipt.
    for (size_t n = 0; n < a.positions.size(); ++n) {
        const TSaleReportPosition& x = a.positions[n];
        const TSaleReportPosition& y = b.positions[n];
        if (x.nomenclatureId != y.nomenclatureId || x.product != y.product || x.price != y.price
            || x.quantity != y.quantity)
            return false;
    }
    return true;
}

TfmManager* saleManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

// "### ###.##": groups of three, up to two decimals.
QString saleAmountText(double v)
{
    QLocale c(QLocale::C);
    QString text = c.toString(v, 'f', 2);
    // Drops needless zeros: "12.00" becomes "12" and "12.50" becomes "12.5", while "12.05" stays.
    if (text.endsWith(QLatin1String(".00")))
        text.chop(3);
    else if (text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0')))
        text.chop(1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    qsizetype intEnd = point < 0 ? text.size() : point;
    const qsizetype intStart = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Works from the right so that earlier insertions do not shift the later ones. "1234567.5" has
    // its point at 7, so spaces go in at 4 and then at 1, giving "1 234 567.5". The strict
    // comparison keeps "-123" from turning into "- 123".
    for (qsizetype i = intEnd - 3; i > intStart; i -= 3)
        text.insert(i, QLatin1Char(' '));
    return text;
}

} // namespace

TfmCashRegisterSale::TfmCashRegisterSale(QWidget* parent, TJTransport* connection, TKernelAPI* kernel)
    : QDialog(parent), m_connection(connection), m_kernel(kernel)
{
    setObjectName(kSaleForm);
    setWindowTitle(QStringLiteral("Тестовый чек"));

    edVm = new QLineEdit(this);
    edVm->setObjectName(QStringLiteral("edVm"));
    edVm->setReadOnly(true);
    btVmChoose = new QToolButton(this);
    btVmChoose->setObjectName(QStringLiteral("btVmChoose"));
    btVmChoose->setText(QStringLiteral("..."));
    btVmCard = new QToolButton(this);
    btVmCard->setObjectName(QStringLiteral("btVmCard"));
    btVmCard->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    btVmCard->setText(QStringLiteral("Карточка"));

    btAdd = new QPushButton(QStringLiteral("Добавить"), this);
    btAdd->setObjectName(QStringLiteral("btAdd"));
    btDelete = new QPushButton(QStringLiteral("Удалить"), this);
    btDelete->setObjectName(QStringLiteral("btDelete"));
    grLines = new QTableWidget(0, colCount, this);
    grLines->setObjectName(QStringLiteral("grLines"));
    grLines->setHorizontalHeaderLabels({QStringLiteral("Товар"), QStringLiteral("Количество"), QStringLiteral("Цена"),
                                        QStringLiteral("Сумма"), QStringLiteral("ID товара")});
    grLines->horizontalHeader()->setSectionResizeMode(colProduct, QHeaderView::Stretch);
    grLines->verticalHeader()->hide();
    grLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    grLines->setSelectionMode(QAbstractItemView::SingleSelection);
    lbTotal = new QLabel(this);
    lbTotal->setObjectName(QStringLiteral("lbTotal"));
    lbTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    edCash = new QSpinBox(this);
    edCash->setObjectName(QStringLiteral("edCash"));
    edCashless = new QSpinBox(this);
    edCashless->setObjectName(QStringLiteral("edCashless"));
    for (QSpinBox* e : {edCash, edCashless}) {
        e->setRange(0, kMaxAmount);
        e->setSingleStep(kAmountStep);
    }
    // The range has to be set before this: a spin box starts with 0 to 99 and would cut 100 down
    // to 99.
    edCash->setValue(100);
    edCashless->setValue(0);
    btMake = new QPushButton(QStringLiteral("Сформировать чек"), this);
    btMake->setObjectName(QStringLiteral("btMake"));
    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setObjectName(QStringLiteral("btClose"));

    auto* vm = new QHBoxLayout;
    vm->addWidget(new QLabel(QStringLiteral("Торговый автомат:"), this));
    vm->addWidget(edVm, 1);
    vm->addWidget(btVmChoose);
    vm->addWidget(btVmCard);
    auto* lineButtons = new QHBoxLayout;
    lineButtons->addWidget(btAdd);
    lineButtons->addWidget(btDelete);
    lineButtons->addStretch(1);
    auto* amounts = new QHBoxLayout;
    amounts->addWidget(new QLabel(QStringLiteral("Сумма наличными:"), this));
    amounts->addWidget(edCash);
    amounts->addWidget(new QLabel(QStringLiteral("Сумма безналичной оплаты:"), this));
    amounts->addWidget(edCashless);
    amounts->addStretch(1);
    amounts->addWidget(btMake);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(vm);
    layout->addLayout(lineButtons);
    layout->addWidget(grLines, 1);
    layout->addWidget(lbTotal);
    layout->addLayout(amounts);
    layout->addLayout(bottom);
    resize(640, 420);

    // Held as a replaceable action; makeCheck() calls it only when one is set.
    openReceiptCard = [](int id) {
        if (TFmInterface* fi = TfmManager::findFmInterface(QStringLiteral("fiVmSaleCard")))
            fi->open({}, QString::number(id), true);
    };

    connect(btAdd, &QPushButton::clicked, this, [this] {
        m_lines.append();
        showLines();
    });
    connect(btDelete, &QPushButton::clicked, this, [this] {
        m_lines.removeCurrent();
        showLines();
    });
    connect(btMake, &QPushButton::clicked, this, [this] { Guarded([this] { makeCheck(); }); });
    // Closing goes through accept() and from there to done(), which stores the chosen machine.
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btVmChoose, &QToolButton::clicked, this, [this] { Guarded([this] { chooseVm(); }); });
    connect(btVmCard, &QToolButton::clicked, this, [this] { Guarded([this] { openVmCard(); }); });
    connect(grLines, &QTableWidget::cellChanged, this, [this](int row, int column) { lineEdited(row, column); });
    // Redrawing the grid can move its current cell. Without the flag those moves would overwrite
    // the current line kept in m_lines.
    connect(grLines, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!m_filling)
            m_lines.setCurrent(row);
    });

    // The machine of last time, when it is still there.
    int stored = 0;
    if (TfmManager* manager = saleManager())
        stored = manager->getValue(QString(), kSaleForm, kVmSetting, 0).toInt();
    if (stored > 0) {
        try {
            TJTable q;
            // The constructor's parameter hides the method of the same name. Written without
            // this->, a null argument would be used as it is instead of falling back to the card's
            // connection.
            q.JClient = this->connection();
            q.SQL = {QStringLiteral("select name from tbVM where id = ") + QString::number(stored)};
            q.selectFromDB(30);
            q.first();
            if (q.isEmpty())
                stored = 0;
            else
                setVm(stored, q.field(0)->asString());
        } catch (const Error&) {
            // A failed lookup must not keep the dialog from opening; it just starts without a
            // machine.
            stored = 0;
        }
    }
    if (stored <= 0)
        setVm(0, QString());
    m_lines.reset();
    showLines();
    TranslateComponent(this);
}

TJTransport* TfmCashRegisterSale::connection() const
{
    // The connection handed to the constructor wins over the one the cards share. makeCheck() and
    // findReceipt() both test the result for null.
    return m_connection ? m_connection : TfmCard::connection();
}

void TfmCashRegisterSale::setVm(int id, const QString& name)
{
    // Any id that is not positive is stored as 0, meaning no machine, and its name is dropped so
    // that the editor cannot show one that is not chosen.
    m_vmId = id > 0 ? id : 0;
    edVm->setText(m_vmId > 0 ? name : QString());
}

void TfmCashRegisterSale::showLines()
{
    // Setting items and the current cell fires the same signals as a user's edit. The flag keeps
    // lineEdited() from running on the half-filled grid and the current line from being changed.
    m_filling = true;
    const auto& lines = m_lines.lines();
    grLines->setRowCount(int(lines.size()));
    for (int r = 0; r < int(lines.size()); ++r) {
        const TCashRegisterSaleLines::TLine& l = lines[size_t(r)];
        const QString texts[colCount] = {l.product, QString::number(l.quantity), saleAmountText(l.price),
                                         saleAmountText(l.amount()),
                                         l.nomenclatureId ? QString::number(*l.nomenclatureId) : QString()};
        for (int c = 0; c < colCount; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // The amount is calculated by the line, so typing into it would have no effect.
            if (c == colAmount)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c != colProduct)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one that was in the cell
            // before.
            grLines->setItem(r, c, item);
        }
    }
    if (m_lines.current() >= 0)
        grLines->setCurrentCell(m_lines.current(), colProduct);
    lbTotal->setText(Translate(QStringLiteral("Итого: ")) + saleAmountText(m_lines.total()));
    m_filling = false;
}

void TfmCashRegisterSale::lineEdited(int row, int column)
{
    if (m_filling || row < 0 || row >= int(m_lines.lines().size()))
        return;
    TCashRegisterSaleLines::TLine& l = m_lines.line(row);
    // The row has been checked against m_lines above, because the line is taken by index.
    const QString text = grLines->item(row, column)->text().trimmed();
    bool ok = true;
    switch (column) {
    case colProduct:
        l.product = text.left(TCashRegisterSaleLines::kProductLength);
        break;
    case colQuantity: {
        // A text that is not a whole number leaves the line's quantity alone, and the redraw at
        // the end puts the old value back into the cell. Price and product id work the same way.
        const int v = text.toInt(&ok);
        if (ok)
            l.quantity = v;
        break;
    }
    case colPrice: {
        // Undoes the grouping of saleAmountText() and accepts a decimal comma: "1 234,5" is read
        // as 1234.5.
        const double v = QLocale(QLocale::C).toDouble(QString(text).remove(QLatin1Char(' ')).replace(u',', u'.'), &ok);
        if (ok)
            l.price = v;
        break;
    }
    case colNomenclature:
        // An emptied cell removes the id altogether, which is different from an id of 0.
        if (text.isEmpty()) {
            l.nomenclatureId.reset();
        } else {
            const int v = text.toInt(&ok);
            if (ok)
                l.nomenclatureId = v;
        }
        break;
    default:
        break;
    }
    // Redraws everything, since one edit can change the line's amount and the total, and a
    // shortened or rejected text has to be replaced by what was really stored.
    showLines();
}

qint64 TfmCashRegisterSale::settingValue(const QString& text)
{
    bool ok = false;
    // Spaces around the number are allowed, but an empty text or one like "12a" raises the error
    // instead of passing as 0.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        RaiseErrorFmt(QStringLiteral("Значение настройки 1002 «%» не является целым числом."), {text});
    return v;
}

TSaleCheck TfmCashRegisterSale::saleCheck(qint64 setting) const
{
    // Without a machine vmId stays unset, and findReceipt() then searches for a null machine. The
    // moment is not filled in here; makeCheck() sets it afterwards.
    TSaleCheck check;
    if (m_vmId > 0)
        check.vmId = m_vmId;
    check.firmSetting = setting;
    check.cashAmount = edCash->value();
    check.cashlessAmount = edCashless->value();
    check.positions = m_lines.positions();
    for (const TSaleReportPosition& p : check.positions)
        RequireOemText(p.product, Translate(QStringLiteral("Товар")));
    return check;
}

int TfmCashRegisterSale::makeCheck()
{
    TJTransport* c = connection();
    if (!c)
        RaiseError(QStringLiteral("Нет соединения с сервером."));
    const qint64 setting = settingValue(TSystemRequests(*c).getConst(1002, 30));
    // A line being typed in counts; the current line stays where it was.
    m_lines.post();
    TSaleCheck check = saleCheck(setting);
    // The same receipt whose answer never came goes with its first moment:
    // the server answers it with what it made then, not with a second one.
    check.at = m_unanswered && sameSale(*m_unanswered, check) ? m_unanswered->at : c->clock().now();
    TKernelAPI& kernel = m_kernel ? *m_kernel : FiscalKernel();
    int id = 0;
    // Ends once an id is known, either from the server's answer or from findReceipt(). A refusal
    // or any other failure leaves through an exception.
    while (id == 0) {
        try {
            id = kernel.makeSaleCheck(check, timeoutSec).id;
        } catch (const TConnectionError& e) {
            // Only a timeout leaves open whether the receipt was made, so other connection errors
            // go straight to the caller.
            if (e.code() != TJTransport::kErrTimeout)
                throw;
            // Kept before the search and the question, so the moment survives if the search throws
            // or the user declines.
            m_unanswered = check;
            // The request may well have been carried out; only its answer is missing.
            id = findReceipt(check);
            // Agreeing runs the loop again with the same check object, and so with the same
            // moment, as the question's text promises.
            if (id == 0 && !AskYesNo(timeoutQuestion()))
                throw Abort();
        }
    }
    // The receipt is settled. If it were still remembered, a second identical receipt made on
    // purpose would carry the old moment and be taken for a repeat.
    m_unanswered.reset();
    if (openReceiptCard)
        openReceiptCard(id);
    // The list is refreshed only if it can be found; qobject_cast gives null for a missing form as
    // well as for one of another type.
    if (TFmInterface* fi = TfmManager::findFmInterface(QStringLiteral("fiVmSale")))
        if (auto* list = qobject_cast<TfmTable*>(fi->findForm(QStringLiteral("0"))))
            list->refreshTable(QString::number(id));
    return id;
}

int TfmCashRegisterSale::findReceipt(const TSaleCheck& check)
{
    TJTransport* c = connection();
    // Reports 0, the same as not found, and makeCheck() then asks the user.
    if (!c)
        return 0;
    // The server stores the moment the client sent; a few milliseconds
    // either way cover the conversions, and no user makes two receipts that
    // close together.
    TJTable q;
    q.JClient = c;
    // The machine needs two forms because in SQL "vm_id = ?" never matches a null. The sums are
    // compared in hundredths as whole numbers, with a missing sum counted as 0. If several rows
    // match, the newest id is taken.
    q.SQL = {QStringLiteral("select first 1 id from tbVmSale where terminal_dt between ? and ? and ")
             + (check.vmId ? QStringLiteral("vm_id = ?") : QStringLiteral("vm_id is null"))
             + QStringLiteral(" and round(coalesce(cash_amount, 0) * 100) = ? "
                              "and round(coalesce(cashless_amount, 0) * 100) = ? and isDeleted = 0 order by id desc")};
    // The parameters follow the order of the question marks: both moments, the machine only when
    // its condition has a mark, then cash and cashless.
    q.addParam(TJValue::fromDateTime(check.at.addMSecs(-2)));
    q.addParam(TJValue::fromDateTime(check.at.addMSecs(2)));
    if (check.vmId)
        q.addParam(TJValue(*check.vmId));
    // Rounded and not truncated: 19.99 * 100 comes out slightly below 1999 in floating point and
    // would turn into 1998.
    q.addParam(TJValue(qint64(std::llround(check.cashAmount * 100))));
    q.addParam(TJValue(qint64(std::llround(check.cashlessAmount * 100))));
    q.selectFromDB(30);
    q.first();
    const TField* id = q.isEmpty() ? nullptr : q.findField(QStringLiteral("id"));
    return id && !id->isNull() ? id->asInteger() : 0;
}

QString TfmCashRegisterSale::timeoutQuestion()
{
    return QStringLiteral("Сервер не ответил вовремя, и чека в списке кассовых чеков нет: возможно, запрос ещё "
                          "выполняется. Отправить чек ещё раз? Сервер узнает повторный запрос и второй чек не "
                          "напечатает.");
}

void TfmCashRegisterSale::chooseVm()
{
    // The picker works on copies, so cancelling it leaves the chosen machine and its name as they
    // were.
    int id = m_vmId;
    QString name = edVm->text();
    if (ChooseModalValue(TfmManager::findFmInterface(QStringLiteral("fiVM")), this, QStringLiteral("tbVM"),
                         QStringLiteral("name"), QString(), Translate(QStringLiteral("Торговые автоматы")), id, name))
        setVm(id, name);
}

void TfmCashRegisterSale::openVmCard()
{
    if (m_vmId <= 0)
        return;
    OpenInterfaceFrom(this, QStringLiteral("fiVMCard"), QString::number(m_vmId));
}

void TfmCashRegisterSale::done(int result)
{
    // Both accept() and reject() end in done(), so the machine is remembered however the dialog is
    // closed. A 0 is stored too and makes the next dialog start without a machine.
    if (TfmManager* manager = saleManager())
        manager->putValue(QString(), kSaleForm, kVmSetting, m_vmId);
    QDialog::done(result);
}

} // namespace zx
