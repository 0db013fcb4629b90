/*
 * Builds and runs the print menu of a list or card. showPrintReports gathers the form's built-in
 * reports and the stored print forms of its interface, and keeps its arguments for later. A chosen
 * item comes back as a number, the tag, which getPrintReport turns into a report; printReportClick
 * then detaches the shared data sets, lets the form's callback bind them anew and passes the
 * report to ShowPreview. Built-in reports belong to the form, so a click and the settings command
 * first drop the kept state if the form is gone.
 */
#include "framework/dialogs/PrintReports.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/AmountInWords.h"
#include "framework/base/fmManager.h"
#include "framework/dialogs/fmPrintReports.h"
#include "framework/report/ReportRenderer.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace zx {

namespace {

constexpr int kTemplatesTimeOut = 30;

// The body is selected as a null blob: the column exists in the cached table, so getPrintReport
// can put the text there when a form is first printed.
const char* const kTemplateListSql =
    "select Main.id, Main.name, Main.parent_form, cast(null as {F BLOB}{O BLOB}{M image}) as report_body, "
    "Main.sys_user_id, U.name as sys_user from tbPrintReport Main left join tbUser U on U.id = Main.sys_user_id";

// The constructor fills m_tables in this order, and bindTable uses one index for both.
const char* const kTableNames[4] = {"table", "table1", "table2", "table3"};

// Text may have a comma or a dot as decimal mark: " 12,5 " gives 12.5. Text that is not a number,
// empty text included, raises an error; other types go through QVariant's conversion, which yields
// 0 when it fails.
double numberOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        QString s = v.toString().trimmed();
        s.replace(u',', u'.');
        const double d = s.toDouble(&ok);
        if (!ok)
            throw Error(TranslateFmt(QStringLiteral("«%» не число"), {v.toString()}));
        return d;
    }
    return v.toDouble();
}

// The hourglass while a report is fetched and laid out; the cursor comes
// back on every way out.
struct TPrintWaitCursor {
    TPrintWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TPrintWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Tries the places in order: below the button, below its item in the overflow menu, below the
// extension button, below the bar. A null button, or a hidden one outside a tool bar, gives the
// mouse position.
QPoint PrintMenuPosition(QWidget* button)
{
    if (!button)
        return QCursor::pos();
    if (button->isVisible())
        return button->mapToGlobal(QPoint(0, button->height() + 1));
    // A tool bar too narrow for its buttons hides the last ones and offers
    // their commands in the menu of its extension button; the command was
    // chosen there, and that menu, though closed by now, still knows where
    // the item stood.
    auto* bar = qobject_cast<QToolBar*>(button->parentWidget());
    auto* tool = qobject_cast<QToolButton*>(button);
    if (!bar)
        return QCursor::pos();
    QToolButton* extension = nullptr;
    for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (b->objectName() == QLatin1String("qt_toolbar_ext_button"))
            extension = b;
    if (extension && tool && tool->defaultAction())
        if (QMenu* overflow = extension->menu()) {
            const QRect item = overflow->actionGeometry(tool->defaultAction());
            // QRect::bottom() is top + height - 1, hence + 2 for a gap of one pixel: an item at
            // top 40 with height 20 has bottom() 59, and the menu opens at 61.
            if (item.isValid())
                return overflow->mapToGlobal(QPoint(item.left(), item.bottom() + 2));
        }
    if (extension && extension->isVisible())
        return extension->mapToGlobal(QPoint(0, extension->height() + 1));
    return bar->mapToGlobal(QPoint(0, bar->height() + 1));
}

// Keeps the order, since the position becomes the menu tag. The result owns nothing: the shared
// pointers must outlive its use.
std::vector<TReport*> BuiltInReports(const std::vector<std::shared_ptr<TReport>>& reports)
{
    std::vector<TReport*> list;
    list.reserve(reports.size());
    for (const auto& r : reports)
        list.push_back(r.get());
    return list;
}

void RegisterReportFunctions()
{
    const QString category = QStringLiteral("Plinn");
    TReportFunctions::registerFunction(
        {QStringLiteral("intInWordsRu"), true, 1, 1, category,
         QStringLiteral("function intInWordsRu(const value : integer) : string;"),
         QStringLiteral("Function returns integer value in words in Russian."), [](const QVariantList& a) {
             // The fraction is cut toward zero: 2.9 gives 2, -2.9 gives -2. The range test is a
             // negation so that NaN, which fails both comparisons, raises the error too instead of
             // reaching the cast.
             const double v = std::trunc(numberOf(a[0]));
             if (!(v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()))
                 throw Error(Translate(QStringLiteral("Слишком большое число для суммы прописью")));
             return QVariant(IntInWordsRu(qint32(v)));
         }});
    TReportFunctions::registerFunction(
        {QStringLiteral("moneyInWordsRu"), true, 1, 1, category,
         QStringLiteral("function moneyInWordsRu(const value : extended) : string;"),
         QStringLiteral("Function returns sum of money in words in Russian."), [](const QVariantList& a) {
             return QVariant(MoneyInWordsRu(TCurrency::fromDouble(numberOf(a[0]))));
         }});
}

TPrintReports::TPrintReports(TfmManager& manager) : m_manager(manager), m_menu(std::make_unique<QMenu>())
{
    RegisterReportFunctions();
    // getPrintReport edits this list locally, storing bodies and dropping rows; these edits are
    // not meant as changes to track.
    m_templates.setTrackChanges(false);
    m_templates.setSqlText(QString::fromUtf8(kTemplateListSql));
    // resetPrintReportTables hands out the addresses of these elements, so the vector must not
    // grow after this loop.
    for (const char* name : kTableNames)
        m_tables.push_back({QString::fromLatin1(name), nullptr, 0, 0, false});
    ShowPreview = [](TReport& report) { ShowReportPreview(report, QApplication::activeWindow()); };
}

// Defined here, where QMenu is a complete type: the header only declares it, and unique_ptr needs
// the full type to delete it.
TPrintReports::~TPrintReports() = default;

void TPrintReports::setMainConnection(TJClient* client)
{
    JClient = client;
    m_palette.setDefaultDatabase(client);
}

TPrintReports& TPrintReports::of(TfmManager& manager)
{
    if (auto* reports = qobject_cast<TPrintReports*>(manager.printMenu()))
        return *reports;
    auto reports = std::make_unique<TPrintReports>(manager);
    // Taken before the move, which leaves the local pointer null.
    TPrintReports& result = *reports;
    manager.setPrintMenu(std::move(reports));
    return result;
}

QString TPrintReports::hiddenReports(const QString& interfaceName)
{
    return m_manager.getValue(QString(), QString(), QStringLiteral("hidden_printReports_") + interfaceName, QString())
        .toString();
}

void TPrintReports::setHiddenReports(const QString& interfaceName, const QString& value)
{
    m_manager.putValue(QString(), QString(), QStringLiteral("hidden_printReports_") + interfaceName, value);
}

// The connection is passed on here and not in the constructor, because JClient is still null
// during construction.
void TPrintReports::ensureTemplates()
{
    if (m_templates.active())
        return;
    m_templates.setJClient(JClient);
    m_templates.selectFromDB(kTemplatesTimeOut);
}

void TPrintReports::showPrintReports(QWidget* button, bool showMenu, const QString& interfaceName, QWidget* form,
                                     const std::vector<TReport*>& reports, TBeforePrintProc beforePrint)
{
    // Stored before the menu opens: popup() returns at once, and the click arrives later with
    // nothing but its tag.
    m_form = form;
    m_shownForForm = form != nullptr;
    m_interfaceName = interfaceName;
    m_beforePrint = std::move(beforePrint);
    m_reports = reports;
    m_menu->clear();

    const QString hidden = hiddenReports(interfaceName);
    auto addItem = [this](const QString& caption, int tag) {
        QAction* a = m_menu->addAction(caption);
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { Guarded([&] { printReportClick(tag); }); });
    };
    for (size_t i = 0; i < m_reports.size(); ++i) {
        // Positions become the tags 0, -1, -2 and so on, while stored forms use their ids;
        // getPrintReport tells the two kinds apart by the sign.
        const int tag = -int(i);
        // The semicolons on both sides make the match exact: ";15;-1;" hides tag 15 but not tag 5.
        if (!hidden.contains(u';' + QString::number(tag) + u';'))
            addItem(m_reports[i]->name, tag);
    }
    ensureTemplates();
    TField* id = m_templates.fieldByName(QStringLiteral("id"));
    TField* name = m_templates.fieldByName(QStringLiteral("name"));
    TField* parent = m_templates.fieldByName(QStringLiteral("parent_form"));
    for (int row = 0; row < m_templates.recordCount(); ++row) {
        // Record numbers start at 1. The loop moves the current row of the shared list, so
        // getPrintReport has to locate its row by id.
        m_templates.setRecNo(row + 1);
        if (parent->asString().compare(interfaceName, Qt::CaseInsensitive) != 0)
            continue;
        const int tag = id->asInteger();
        if (!hidden.contains(u';' + QString::number(tag) + u';'))
            addItem(name->asString(), tag);
    }

    const auto items = m_menu->actions();
    // Without showMenu a single form prints straight away, and its errors reach the caller
    // unguarded. With no form at all the menu still opens, holding just the settings command.
    if (showMenu || items.size() != 1) {
        if (!items.isEmpty())
            m_menu->addSeparator();
        QAction* customize = m_menu->addAction(Translate(QStringLiteral("Настройка...")));
        connect(customize, &QAction::triggered, this, [this] { Guarded([&] { customizePrintReports(); }); });
        m_menu->popup(PrintMenuPosition(button));
    } else {
        printReportClick(items.first()->data().toInt());
    }
}

// m_form is also null when no form was passed, so m_shownForForm tells that case from a closed
// form. Afterwards a built-in tag ends in "Report not found", while stored forms still print.
void TPrintReports::forgetClosedForm()
{
    // The menu stays open without holding its form: a form that closed in the
    // meantime took its built-in reports with it.
    if (m_shownForForm && !m_form) {
        m_reports.clear();
        m_beforePrint = nullptr;
        m_shownForForm = false;
    }
}

void TPrintReports::printReportClick(int tag)
{
    forgetClosedForm();
    TReport* report = nullptr;
    {
        // The inner block restores the cursor before the preview opens. The reset has to come
        // before the callback, or it would undo the bindings the callback makes.
        TPrintWaitCursor wait;
        report = &getPrintReport(tag);
        resetPrintReportTables(*report);
        if (m_beforePrint) {
            bool done = false;
            m_beforePrint(m_form, *report, false, done);
            if (done)
                return;
        }
    }
    if (ShowPreview)
        ShowPreview(*report);
}

// The result is either the form's own report or the one m_report, whose content the next stored
// print form replaces.
TReport& TPrintReports::getPrintReport(int tag)
{
    const QString notFound = QStringLiteral("Report not found (id = %1).").arg(tag);
    if (tag <= 0) {
        // Widening before the negation keeps the smallest int from overflowing. With three
        // built-in reports tag -2 gives index 2, the last one; tag -3 gives 3 and raises.
        const size_t index = size_t(-qint64(tag));
        if (index >= m_reports.size())
            throw Error(notFound);
        return *m_reports[index];
    }
    ensureTemplates();
    if (!m_templates.locate(QStringLiteral("id"), TJValue(tag)))
        throw Error(notFound);
    TField* body = m_templates.fieldByName(QStringLiteral("report_body"));
    QString text = body->asString();
    // An empty body means not fetched yet. It is read by id and written into the cached row, so
    // the next print of this form needs no query.
    if (text.isEmpty()) {
        if (!JClient)
            throw Error(notFound);
        text = TSystemRequests(*JClient)
                   .selectValue(QStringLiteral("select report_body from tbPrintReport where id = %1").arg(tag), kTemplatesTimeOut)
                   .toString();
        // Still empty after the query: the row leaves the cached list, so the next menu no longer
        // offers this form.
        if (text.isEmpty()) {
            m_templates.deleteRecord();
            throw Error(notFound);
        }
        m_templates.edit();
        body->setAsString(text);
        m_templates.post();
    }
    m_report.loadFromText(text);
    m_report.name = m_templates.fieldByName(QStringLiteral("name"))->asString();
    return m_report;
}

// Drops the data sets of the previous print, whose pointers may belong to a form that has closed
// since.
void TPrintReports::resetPrintReportTables(TReport& report)
{
    report.clearVariables();
    report.setVariableExpression(QStringLiteral("WAYBILL_PACKET"), QStringLiteral("''"));
    for (auto& t : m_tables) {
        t.dataSet = nullptr;
        t.rangeBegin = 0;
        t.rangeEnd = 0;
        t.enabled = false;
        report.addDataSource(&t);
    }
}

// The index must be 0 to 3 and is not checked. A table the form does not bind stays disabled from
// the reset.
void TPrintReports::bindTable(int index, TDataSet* dataSet, int rangeBegin, int rangeEnd)
{
    TReportDataSource& t = m_tables[size_t(index)];
    t.dataSet = dataSet;
    t.rangeBegin = rangeBegin;
    t.rangeEnd = rangeEnd;
    t.userName = QString::fromLatin1(kTableNames[index]);
    t.enabled = true;
}

void TPrintReports::setPrintReportTable(TDataSet* dataSet, int rangeBegin, int rangeEnd)
{
    bindTable(0, dataSet, rangeBegin, rangeEnd);
}

void TPrintReports::setPrintReportTable1(TDataSet* dataSet)
{
    bindTable(1, dataSet, 0, 0);
}

void TPrintReports::setPrintReportTable2(TDataSet* dataSet)
{
    bindTable(2, dataSet, 0, 0);
}

void TPrintReports::setPrintReportTable3(TDataSet* dataSet)
{
    bindTable(3, dataSet, 0, 0);
}

void TPrintReports::customizePrintReports()
{
    // Comes first because the dialog receives the raw report pointers, which a closed form no
    // longer backs.
    forgetClosedForm();
    if (OnCustomize) {
        OnCustomize();
        return;
    }
    TfmPrintReports dialog(*this, m_reports, m_form, m_interfaceName, m_beforePrint, QApplication::activeWindow());
    dialog.exec();
}

} // namespace zx
