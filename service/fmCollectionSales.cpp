/*
 * Shows what one machine sold between two service documents. showCollectionSales() finds the
 * earlier document, fills the window's ids and dates and runs it modally; the first show starts a
 * short timer whose tick calls load(). That builds the sales and money queries from static SQL
 * makers, runs them together, adds footer sums, hides the bands of price levels without movement
 * and fills the money boxes. Level names such as "normal" or "card2" tie it together: they are the
 * stems of SQL columns, of dataset fields and of grid columns, so a change to one must be carried
 * through all of them.
 */
#include "service/fmCollectionSales.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/grid/ColumnChooser.h"
#include "framework/grid/ExportFile.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridExport.h"
#include "framework/grid/GridHelpers.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

namespace {

// Has at least one whole digit and at most two decimals, so an empty amount prints as plain "0",
// the exact text the grid's draw hook looks for.
const QString kCollectionSalesFormat = QStringLiteral("###,###,##0.##");

// prefix is the stem of the column names in SQL and in the grid ("card" gives card_price,
// card_quantity and card_tst); caption is the untranslated heading of the band.
struct TCollectionSalesBand {
    const char* prefix;
    const char* caption;
};

// The order must equal the first six entries of levels(), because load() turns a level's index
// into a band index. Test sales are kept out, having a quantity and a price but no _tst column.
constexpr TCollectionSalesBand kCollectionSalesBands[] = {
    {"normal", "Стандартные продажи"}, {"price1", "Продажи по ценам 1"}, {"price2", "Продажи по ценам 2"},
    {"card", "Продажи по картам"},     {"card2", "Продажи по картам 2"}, {"free", "Бесплатные продажи"},
};

// The five levels with prices of their own in the new settings; free sales
// are valued at the token's price, which the new settings keep apart.
constexpr const char* kCollectionSalesPricedLevels[] = {"normal", "price1", "price2", "card", "card2"};

// Serves both the sales half and the outer query of salesSql(). The sales half groups raw prices,
// so null and 0 make separate rows there; coalesce then turns both into 0 and the outer grouping
// joins them.
const char* const kCollectionSalesGroup =
    "cell, isSnack, nomenclature_id, normal_price, price1_price, price2_price, card_price, card2_price, free_price, "
    "test_price";

} // namespace

// Positions matter: emptyLevels() reports by the same index, taking 0 to 5 as levels with sales
// and tests and 6 as the test level.
const std::array<const char*, 7>& TfmCollectionSales::levels()
{
    static const std::array<const char*, 7> all{"normal", "price1", "price2", "card", "card2", "free", "test"};
    return all;
}

QString TfmCollectionSales::kindsText(bool sinceCollection)
{
    // Kind 4 is in both lists, so such a document can begin either sort of period.
    const QList<int> kinds = sinceCollection ? QList<int>{3, 4} : QList<int>{2, 4};
    QStringList parts;
    for (int k : kinds)
        parts << QString::number(k);
    return parts.join(QStringLiteral(", "));
}

QString TfmCollectionSales::previousSql(qint64 vmId, bool sinceCollection)
{
    // The braces mark pieces for different SQL dialects: first 1, top 1 and the outer rownum <= 1
    // are three ways to ask for one row. The rownum test has to sit outside the ordered select,
    // since rownum is given out before sorting and would otherwise pick an arbitrary row. The
    // strict docDt < ? keeps the current document from finding itself.
    return QStringLiteral("{O select * from (}")
           + QStringLiteral("select {F first 1}{M top 1} id, docNo, docDt from tbDocVmService where docDt < ? and "
                            "vm_id = ")
           + QString::number(vmId) + QStringLiteral(" and isDeleted = 0 ") + QStringLiteral(" and vmServiceKind_id in(")
           + kindsText(sinceCollection) + QStringLiteral(") ") + QStringLiteral("order by docDt desc ")
           + QStringLiteral("{O ) where rownum <= 1}");
}

QString TfmCollectionSales::salesSql(qint64 vmId)
{
    // The machine id goes into the text as a number, which leaves four question marks, all dates:
    // two in the sales half, then two in the tests half. load() adds its parameters in that order.
    const QString vm = QString::number(vmId);
    const QString join = QStringLiteral("from tbDocVMServiceSale Main inner join tbDocVMService Doc on Doc.id = "
                                        "Main.docVmService_id and Doc.vm_id = ")
                         + vm;
    // Sales by the settings the documents found.
    QString a = QStringLiteral("select cell, isSnack, nomenclature_id");
    for (const auto& band : kCollectionSalesBands) {
        const QString l = QLatin1String(band.prefix);
        // The constant 0 for tests keeps the columns of both halves aligned. Union all matches by
        // position, not by name, so quantity, tests, price must follow in this order for each
        // level in both selects.
        a += QStringLiteral(", sum(%1_quantity) as %1_quantity, 0 as %1_tst, coalesce(%1_price,0) as %1_price").arg(l);
    }
    // The period leaves out its start and takes in its end, while the tests half does the
    // opposite. With documents on the 1st (previous), 5th and 10th (current), sales come from the
    // 5th and 10th, tests from the 1st and 5th.
    a += QStringLiteral(", sum(test_quantity) as test_quantity, coalesce(test_price,0) as test_price ") + join
         + QStringLiteral(" and Doc.docDt > ?/*docDt1*/ and Doc.docDt <= ?/*docDt2*/ and Doc.isDeleted = 0 ")
         + QStringLiteral("group by ") + QLatin1String(kCollectionSalesGroup);
    // Tests by the settings the documents left.
    QString b = QStringLiteral("select cell, isSnack, new_nomenclature_id as nomenclature_id");
    for (const char* level : kCollectionSalesPricedLevels) {
        const QString l = QLatin1String(level);
        b += QStringLiteral(", 0 as %1_quantity, sum(%1_tst) as %1_tst, coalesce(new_%1_price,0) as %1_price").arg(l);
    }
    // The new settings have no free price here, so 0 stands in its place; the two test columns are
    // there to match the sales half.
    b += QStringLiteral(", 0 as free_quantity, sum(free_tst) as free_tst, 0 as free_price")
         + QStringLiteral(", 0 as test_quantity, 0 as test_price ") + join
         + QStringLiteral(" and Doc.docDt >= ?/*docDt1*/ and Doc.docDt < ?/*docDt2*/ and Doc.isDeleted = 0 ")
         + QStringLiteral("group by cell, isSnack, new_nomenclature_id, new_normal_price, new_price1_price, "
                          "new_price2_price, new_card_price, new_card2_price");
    // Brings sales and tests of the same cell, product and prices into one row. Every price is
    // part of the key, so a cell whose price went from 50 to 60 within the period gets two rows.
    QString middle = QStringLiteral("select cell, isSnack, nomenclature_id");
    for (const auto& band : kCollectionSalesBands) {
        const QString l = QLatin1String(band.prefix);
        middle += QStringLiteral(", sum(%1_quantity) as %1_quantity, sum(%1_tst) as %1_tst, %1_price").arg(l);
    }
    middle += QStringLiteral(", sum(test_quantity) as test_quantity, test_price from (") + a
              + QStringLiteral(" union all ") + b + QStringLiteral(") M group by ")
              + QLatin1String(kCollectionSalesGroup);
    // Builds the four totals as sums over the six bands. For 3 normal sales at 50 and 2 card sales
    // at 40, total_quantity is 5 and sale_total_amount is 230. coalesce is needed because one null
    // term would make the whole sum null.
    QStringList quantity, amount, tests, testAmount, nonZero;
    for (const auto& band : kCollectionSalesBands) {
        const QString l = QLatin1String(band.prefix);
        quantity << QStringLiteral("coalesce(M.%1_quantity,0)").arg(l);
        amount << QStringLiteral("coalesce(M.%1_quantity,0)*coalesce(M.%1_price,0)").arg(l);
        tests << QStringLiteral("coalesce(M.%1_tst,0)").arg(l);
        testAmount << QStringLiteral("coalesce(M.%1_tst,0)*coalesce(M.%1_price,0)").arg(l);
    }
    // A row stays when some count is not zero or when it has a product, so a filled cell that sold
    // nothing is still listed. A null count does not satisfy <> 0 and thus works as a zero.
    for (const char* f : {"normal_quantity", "normal_tst", "price1_quantity", "price1_tst", "price2_quantity",
                          "price2_tst", "card_quantity", "card2_quantity", "card_tst", "card2_tst", "free_quantity",
                          "free_tst", "test_quantity"})
        nonZero << QStringLiteral("M.%1 <> 0").arg(QLatin1String(f));
    return QStringLiteral("select M.*, N.name as nomenclature, ") + quantity.join(u'+')
           + QStringLiteral(" as total_quantity, ") + amount.join(u'+') + QStringLiteral(" as sale_total_amount, ")
           + tests.join(u'+') + QStringLiteral("+coalesce(M.test_quantity,0) as test_total_quantity, ")
           + testAmount.join(u'+') + QStringLiteral(" as test_total_amount from (") + middle
           + QStringLiteral(") M left join tbNomenclature N on N.id = M.nomenclature_id where ")
           + nonZero.join(QStringLiteral(" or ")) + QStringLiteral(" or M.nomenclature_id is not null ")
           + QStringLiteral("order by isSnack, cell, N.name");
}

QString TfmCollectionSales::moneySql(qint64 vmId)
{
    // Takes the same period as the sales half, without the previous document and with the current
    // one. A sum over no rows still returns one row, of nulls, which load() shows as empty boxes.
    return QStringLiteral("select  sum(card_in) as card_in,  sum(card_out) as card_out, sum(card2_in) as card2_in,  "
                          "sum(card2_out) as card2_out, sum(overpay) as overpay,  sum(loaded_change) as loaded_change "
                          "from tbDocVMService where docDt > ? and docDt <= ? and vm_id = ")
           + QString::number(vmId) + QStringLiteral(" and isDeleted = 0");
}

// Starts with every level marked empty and clears the mark at the first non-zero count, so a
// dataset without rows yields seven empty levels. Tests count as well: a level with tests but no
// sales keeps its band.
std::array<bool, 7> TfmCollectionSales::emptyLevels(TDataSet& sales)
{
    std::array<bool, 7> empty;
    empty.fill(true);
    for (int r = 0; r < sales.recordCount(); ++r) {
        const TBookmark rec = sales.recordAt(r);
        // A missing field and a null both pass for zero. Values are read by record, so the check
        // does not depend on the current row.
        const auto nonZero = [&](const QString& name) {
            const TField* f = sales.findField(name);
            return f && !f->isNullAt(rec) && f->valueAt(rec).toDouble() != 0;
        };
        for (size_t l = 0; l < 6; ++l) {
            const QString p = QLatin1String(levels()[l]);
            if (nonZero(p + QStringLiteral("_quantity")) || nonZero(p + QStringLiteral("_tst")))
                empty[l] = false;
        }
        if (nonZero(QStringLiteral("test_quantity")))
            empty[6] = false;
    }
    return empty;
}

TfmCollectionSales::TfmCollectionSales(TJClient* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("TfmCollectionSales"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(1000, 560);
    tbSales.setTrackChanges(false);
    tbMoney.setTrackChanges(false);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnTop"));
    top->setAutoFillBackground(true);
    QPalette panel = top->palette();
    panel.setColor(QPalette::Window, panel.color(QPalette::Button).lighter(120));
    top->setPalette(panel);
    auto* topLayout = new QGridLayout(top);
    lbHeading = new QLabel(top);
    lbHeading->setObjectName(QStringLiteral("lbHeading"));
    edPrevDoc = new QLineEdit(top);
    edPrevDoc->setObjectName(QStringLiteral("edPrevDoc"));
    edPrevDoc->setReadOnly(true);
    btPrevDoc = new QToolButton(top);
    btPrevDoc->setObjectName(QStringLiteral("btPrevDoc"));
    btPrevDoc->setText(QStringLiteral("..."));
    // The handlers go through Guarded because they can throw, and Qt does not support exceptions
    // leaving a slot.
    connect(btPrevDoc, &QToolButton::clicked, this, [this] { Guarded([this] { prevDocClick(); }); });
    auto* prevRow = new QHBoxLayout;
    prevRow->setSpacing(0);
    prevRow->addWidget(edPrevDoc, 1);
    prevRow->addWidget(btPrevDoc);
    topLayout->addWidget(lbHeading, 0, 0);
    topLayout->addLayout(prevRow, 0, 1, 1, 3);
    // column counts pairs of label and box, so pair 2 takes layout columns 4 and 5. The returned
    // box is what load() later fills.
    const auto money = [&](const char* name, const char* caption, int row, int column) {
        auto* label = new QLabel(QString::fromUtf8(caption), top);
        auto* edit = new QLineEdit(top);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight);
        topLayout->addWidget(label, row, column * 2);
        topLayout->addWidget(edit, row, column * 2 + 1);
        return edit;
    };
    edOverpay = money("edOverpay", "Переплата:", 1, 0);
    edCardIn = money("edCardIn", "Поступление на карты:", 1, 1);
    edCardOut = money("edCardOut", "Списание с карт:", 2, 1);
    edLoadedChange = money("edLoadedChange", "Загрузка сдачи:", 2, 0);
    edCard2In = money("edCard2In", "Поступление на карты 2:", 1, 2);
    edCard2Out = money("edCard2Out", "Списание с карт 2:", 2, 2);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbTools"));
    QAction* copy = bar->addAction(QIcon::fromTheme(QStringLiteral("edit-copy")), Translate(QStringLiteral("Копировать")));
    copy->setObjectName(QStringLiteral("btCopy"));
    connect(copy, &QAction::triggered, this, [this] { Guarded([this] { copyClick(); }); });
    QAction* save =
        bar->addAction(QIcon::fromTheme(QStringLiteral("document-save-as")), Translate(QStringLiteral("Экспорт")));
    save->setObjectName(QStringLiteral("btExport"));
    connect(save, &QAction::triggered, this, [this] { Guarded([this] { exportClick(); }); });
    QAction* chooser =
        bar->addAction(QIcon::fromTheme(QStringLiteral("view-list-details")), Translate(QStringLiteral("Настройка")));
    chooser->setObjectName(QStringLiteral("btCustomize"));
    connect(chooser, &QAction::triggered, this, [this] {
        Guarded([this] {
            if (TColumnChooser* open = TColumnChooser::toggle(grid))
                open->setWindowTitle(Translate(QStringLiteral("Настройка")));
        });
    });
    QAction* all = bar->addAction(QIcon::fromTheme(QStringLiteral("view-restore")),
                                  Translate(QStringLiteral("Отобразить все колонки")));
    all->setObjectName(QStringLiteral("btShowAll"));
    connect(all, &QAction::triggered, this, [this] { Guarded([this] { showAllColumns(); }); });

    m_layout = std::make_unique<GridLayoutModel>();
    m_layout->showBands = true;
    m_layout->showFooter = true;
    // The field name decides most of a column: its name is "grid" plus the field, and the product
    // column is 200 wide against 80 for the others. Columns with sum get a footer total, which
    // needs a matching addSummary in load().
    const auto column = [this](const QString& field, const QString& caption, int band, bool sum, bool check = false) {
        const int c = m_layout->addColumn(QStringLiteral("grid") + field, band, field == QLatin1String("nomenclature")
                                                                                 ? 200
                                                                                 : 80);
        GridLayoutModel::Column& col = m_layout->column(c);
        col.fieldName = field;
        col.caption = Translate(caption);
        if (sum) {
            col.footerSummary = TSummaryType::Sum;
            col.footerFormat = kCollectionSalesFormat;
        }
        if (check) {
            col.editor.kind = TEditorKind::Check;
            col.editor.valueChecked = QStringLiteral("1");
            col.editor.valueUnchecked = QStringLiteral("0");
        }
    };
    // Bands must be added in this order: cell is 0, the six price levels are 1 to 6, test sales 7
    // and totals 8. load() hides level l as band l + 1, so a band inserted before the test band
    // would shift what gets hidden.
    const int cellBand = m_layout->addBand(Translate(QStringLiteral("Ячейка")));
    column(QStringLiteral("cell"), QStringLiteral("№"), cellBand, false);
    column(QStringLiteral("isSnack"), QStringLiteral("Снековая"), cellBand, false, true);
    column(QStringLiteral("nomenclature"), QStringLiteral("Продукт"), cellBand, false);
    for (const auto& band : kCollectionSalesBands) {
        const int b = m_layout->addBand(Translate(QString::fromUtf8(band.caption)));
        const QString l = QLatin1String(band.prefix);
        column(l + QStringLiteral("_price"), QStringLiteral("Цена"), b, false);
        column(l + QStringLiteral("_quantity"), QStringLiteral("Количество"), b, true);
        column(l + QStringLiteral("_tst"), QStringLiteral("Тесты"), b, true);
    }
    const int testBand = m_layout->addBand(Translate(QStringLiteral("Тестовые продажи")));
    column(QStringLiteral("test_price"), QStringLiteral("Цена"), testBand, false);
    column(QStringLiteral("test_quantity"), QStringLiteral("Количество"), testBand, true);
    const int totalBand = m_layout->addBand(Translate(QStringLiteral("Итого")));
    column(QStringLiteral("total_quantity"), QStringLiteral("Кол-во продаж"), totalBand, true);
    column(QStringLiteral("sale_total_amount"), QStringLiteral("Сумма продаж"), totalBand, true);
    column(QStringLiteral("test_total_quantity"), QStringLiteral("Кол-во тестов"), totalBand, true);
    column(QStringLiteral("test_total_amount"), QStringLiteral("Сумма тестов"), totalBand, true);

    grid = new GridView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setReadOnly(true);
    // A nought says nothing in a table of sales: only the cell keeps its own.
    grid->setCellDrawHook([this](const QModelIndex&, TGridCellDrawArgs& args) {
        // The index is checked before the layout is asked for the column. Just the drawn text is
        // cleared, and 0.5 or any other text passes unchanged.
        if (args.text != QLatin1String("0") || args.column < 0 || args.column >= m_layout->columnCount())
            return;
        if (m_layout->column(args.column).fieldName != QLatin1String("cell"))
            args.text.clear();
    });

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setAutoDefault(false);
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(btClose);

    auto* main = new QVBoxLayout(this);
    main->addWidget(top);
    main->addWidget(bar);
    main->addWidget(grid, 1);
    main->addLayout(bottom);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { load(); }); });
    // Runs after all children exist, because the money labels and the close button were given
    // their captions untranslated.
    TranslateComponent(this);

    // The window works without a manager too; m_registered records whether there is a registration
    // to undo.
    if (!TfmManager::managers().empty()) {
        TfmManager* m = TfmManager::managers().front();
        m->addForm(this);
        m->loadPosition(QString(), this, true);
        m_registered = true;
    }
}

TfmCollectionSales::~TfmCollectionSales()
{
    unregister();
    // The view goes before its layout and its rows.
    delete grid;
    // Members are destroyed before QDialog deletes its child widgets, so a grid left to its parent
    // would outlive m_layout and tbSales, which it points to.
    grid = nullptr;
}

// Reached from closeEvent(), done() and the destructor, whichever comes first. The flag drops
// before the work, so the position is saved and the form removed once, and later calls return at
// the top.
void TfmCollectionSales::unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    if (!TfmManager::managers().empty()) {
        TfmManager* m = TfmManager::managers().front();
        m->savePosition(QString(), this);
        m->deleteForm(this);
    }
}

void TfmCollectionSales::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event can come more than once in a window's life; the flag keeps later ones from
    // running the queries again.
    if (m_shown)
        return;
    m_shown = true;
    // The window is painted before the queries run.
    Timer1->start();
}

void TfmCollectionSales::closeEvent(QCloseEvent* event)
{
    unregister();
    QDialog::closeEvent(event);
}

// reject(), behind the close button and Escape, leads here without a close event, so the position
// has to be saved on this path as well.
void TfmCollectionSales::done(int result)
{
    unregister();
    QDialog::done(result);
}

void TfmCollectionSales::load()
{
    // If load() is called directly before the timer fires, the pending tick is dropped and the
    // queries do not run twice.
    Timer1->stop();
    if (!m_connection)
        throw Error(Translate(QStringLiteral("Нет соединения с сервером.")));
    const TJValue p = TJValue::fromDateTime(prevDt);
    const TJValue c = TJValue::fromDateTime(curDt);
    tbSales.close();
    tbSales.JClient = m_connection;
    tbSales.SQL = {salesSql(vmId)};
    tbSales.clearParams();
    // The order follows the question marks in salesSql(): previous and current date for sales,
    // then the same pair for tests.
    for (const TJValue& v : {p, c, p, c})
        tbSales.addParam(v, TFieldType::DateTime);
    tbMoney.close();
    tbMoney.JClient = m_connection;
    tbMoney.SQL = {moneySql(vmId)};
    tbMoney.clearParams();
    tbMoney.addParam(p, TFieldType::DateTime);
    tbMoney.addParam(c, TFieldType::DateTime);
    TSystemRequests(*m_connection).selectTables({&tbSales, &tbMoney}, 30);

    // Old sums are dropped first, so that a repeated load() does not add them a second time.
    tbSales.clearSummaries();
    for (const char* f : {"normal_quantity", "normal_tst", "price1_quantity", "price1_tst", "price2_quantity",
                          "price2_tst", "card_quantity", "card_tst", "card2_quantity", "card2_tst", "free_quantity",
                          "free_tst", "test_quantity", "total_quantity", "sale_total_amount", "test_total_quantity",
                          "test_total_amount"})
        tbSales.addSummary(QLatin1String(f), 1);
    tbSales.recalcSummaries();
    // The name is compared without regard to case, as some databases return column names in
    // capitals. The cell number is left out of the number format.
    for (int i = 0; i < tbSales.fieldCount(); ++i)
        if (tbSales.field(i)->fieldName().compare(QLatin1String("cell"), Qt::CaseInsensitive) != 0)
            tbSales.field(i)->setDisplayFormat(kCollectionSalesFormat);
    for (int c2 = 0; c2 < m_layout->columnCount(); ++c2)
        if (TField* f = tbSales.findField(m_layout->column(c2).fieldName))
            f->setDisplayLabel(m_layout->column(c2).caption);

    // Visibility is set both ways, so a repeated load() can bring a band back. With no free sales
    // or tests, empty[5] is true and band 6 is hidden; the cell and total bands are outside the
    // loop and are not touched. This has to come before the layout is applied below.
    const std::array<bool, 7> empty = emptyLevels(tbSales);
    for (size_t l = 0; l < empty.size(); ++l)
        m_layout->band(int(l) + 1).visible = !empty[l];
    // The first load attaches the dataset and the layout; later ones find the same dataset in
    // place and just apply the changed visibility.
    if (grid->dataSet() != &tbSales) {
        grid->setDataSet(&tbSales);
        grid->setLayoutModel(m_layout.get());
    } else {
        grid->applyLayout();
    }
    grid->refreshFooters();
    tbSales.first();

    tbMoney.first();
    // A null sum leaves the box blank, which tells "nothing recorded" from a sum that came to 0.
    const auto show = [this](QLineEdit* edit, const char* name) {
        const TField* f = tbMoney.findField(QLatin1String(name));
        edit->setText(f && !f->isNull() ? FormatFloat(kCollectionSalesFormat, f->asFloat()) : QString());
    };
    show(edOverpay, "overpay");
    show(edCardIn, "card_in");
    show(edCardOut, "card_out");
    show(edLoadedChange, "loaded_change");
    show(edCard2In, "card2_in");
    show(edCard2Out, "card2_out");
}

void TfmCollectionSales::showAllColumns()
{
    ShowAllGridColumns(*grid);
}

bool TfmCollectionSales::exportTo(const QString& fileName)
{
    return !SaveExportTable(ExportTableOf(*grid), fileName, windowTitle()).isEmpty();
}

void TfmCollectionSales::exportClick()
{
    const QString name = AskExportFileName(this);
    if (!name.isEmpty())
        exportTo(name);
}

void TfmCollectionSales::copyClick()
{
    CopyGridView(*grid);
}

void TfmCollectionSales::prevDocClick()
{
    // prevId is 0 until the opener sets it. The card is looked up by name, and if it is not
    // registered the button does nothing.
    if (prevId == 0)
        return;
    if (TFmInterface* card = TfmManager::findFmInterface(QStringLiteral("fiDocVMServiceCard")))
        card->open({}, QString::number(prevId), true);
}

// Looks for the previous document before building the window, so with none found the user gets a
// message and no empty window. Missing fields raise an error, while a null machine is carried on
// as 0.
void showCollectionSales(TDataSet& document, bool sinceCollection, TJClient* connection)
{
    if (!connection)
        throw Error(Translate(QStringLiteral("Нет соединения с сервером.")));
    const TField* vm = document.findField(QStringLiteral("vm_id"));
    const TField* dt = document.findField(QStringLiteral("docDt"));
    const TField* id = document.findField(QStringLiteral("id"));
    if (!vm || !dt || !id)
        throw Error(QStringLiteral("Field not found (showCollectionSales)."));
    // A document with no machine or no date has no previous one either.
    const qint64 vmId = vm->isNull() ? 0 : vm->asLargeInt();
    const QDateTime docDt = dt->asDateTime();
    TJTable previous;
    previous.setTrackChanges(false);
    previous.JClient = connection;
    previous.SQL = {TfmCollectionSales::previousSql(vmId, sinceCollection)};
    previous.addParam(TJValue::fromDateTime(docDt), TFieldType::DateTime);
    previous.selectFromDB(30);
    if (previous.isEmpty()) {
        ShowInfo(sinceCollection ? QStringLiteral("Инкассаций, предшествующих данному документу, не найдено.")
                                 : QStringLiteral("Загрузок, предшествующих данному документу, не найдено."));
        return;
    }
    previous.first();
    TfmCollectionSales window(connection);
    // The constructor has already run TranslateComponent, so texts set from here on are translated
    // one by one. The title also goes into exports.
    window.setWindowTitle(Translate(sinceCollection ? QStringLiteral("Продажи с предыдущей инкассации")
                                                    : QStringLiteral("Продажи с предыдущей загрузки")));
    window.lbHeading->setText(Translate(sinceCollection ? QStringLiteral("Предыдущая инкассация:")
                                                        : QStringLiteral("Предыдущая загрузка:")));
    const QDateTime prevDt = previous.fieldByName(QStringLiteral("docDt"))->asDateTime();
    window.edPrevDoc->setText(TranslateFmt(QStringLiteral("№% от %"),
                                           {previous.fieldByName(QStringLiteral("docNo"))->asString(),
                                            prevDt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))}));
    // The dates and the machine id must be in place before exec(), since the timer started by the
    // first show calls load(), which reads them.
    window.prevId = previous.fieldByName(QStringLiteral("id"))->asLargeInt();
    window.prevDt = prevDt;
    window.curId = id->asLargeInt();
    window.curDt = docDt;
    window.vmId = vmId;
    window.exec();
}

} // namespace zx
