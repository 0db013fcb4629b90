/*
 * Shows the cash registers that were found as a list in which the user ticks those to connect. The
 * caller passes them to setFound, which copies them into an in-memory table; the grid edits only
 * the tick in that table, and found turns the rows back into structures. The dialog connects
 * nothing itself: the caller reads found after OK and acts on the ticks.
 */
#include "trade/fiscal/fmDetectedCashRegisters.h"

#include "core/data/Field.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Translate.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TfmDetectedCashRegisters::TfmDetectedCashRegisters(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmDetectedCashRegisters"));
    setWindowTitle(QStringLiteral("Обнаруженные ККТ"));

    // The id and code fields get no grid column below. They travel with the row unseen, so that
    // found can hand them back with the tick.
    table.addField(QStringLiteral("id"), TFieldType::Integer);
    table.addField(QStringLiteral("model"), TFieldType::String, kFoundModelLength);
    table.addField(QStringLiteral("worksNumber"), TFieldType::String, kFoundWorksNumberLength);
    table.addField(QStringLiteral("comPort"), TFieldType::Integer);
    table.addField(QStringLiteral("isChecked"), TFieldType::Integer);
    table.addField(QStringLiteral("code"), TFieldType::String, kFoundCodeLength);
    // Only the tick is the user's.
    for (const char* name : {"model", "worksNumber", "comPort"})
        table.fieldByName(QLatin1String(name))->setReadOnly(true);
    table.open();

    grid = new GridView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setSortOnHeaderClick(false);
    m_layout = std::make_unique<GridLayoutModel>();
    const int band = m_layout->addBand(QString());
    // Adds one column to the layout's only band and returns its index, through which the tick
    // column gets its editor settings. Columns appear in the order of the calls.
    const auto column = [&](const char* field, const char* caption, int width) {
        const int c = m_layout->addColumn(QStringLiteral("col_") + QLatin1String(field), band, width);
        m_layout->column(c).fieldName = QLatin1String(field);
        m_layout->column(c).caption = Translate(QString::fromUtf8(caption));
        // The header reads its captions from the model, which knows only the
        // field names of this table made in memory.
        grid->setHeaderCaption(QLatin1String(field), m_layout->column(c).caption);
        return c;
    };
    const int check = column("isChecked", "Подключить", 80);
    m_layout->column(check).editor.kind = TEditorKind::Check;
    // The values "1" and "0" are given both here and to the delegate below, and must match the 1
    // and 0 that setFound writes and the 1 that found tests for.
    m_layout->column(check).editor.valueChecked = QStringLiteral("1");
    m_layout->column(check).editor.valueUnchecked = QStringLiteral("0");
    column("model", "Модель", 160);
    column("worksNumber", "Заводской номер", 150);
    column("comPort", "COM-порт", 80);
    grid->setDataSet(&table);
    grid->setLayoutModel(m_layout.get());
    auto* ticks = new TCheckDelegate(grid);
    ticks->setValues(QStringLiteral("1"), QStringLiteral("0"));
    grid->setColumnDelegate(grid->columnOf(QStringLiteral("isChecked")), ticks);

    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Выберите подключаемые ККТ:"), this));
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    resize(520, 320);

    // A tick changed last may still be in an open edit. Posting it before the dialog closes makes
    // it part of the row that found reads.
    connect(btOk, &QPushButton::clicked, this, [this] {
        if (table.isEditing())
            table.post();
        accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

// The table and the layout are members and would be destroyed before the QDialog base deletes its
// children. The grid holds pointers to both, so it is deleted here first.
TfmDetectedCashRegisters::~TfmDetectedCashRegisters()
{
    // The view goes before the table it shows.
    delete grid;
    grid = nullptr;
}

// Replaces the whole list, so the dialog can be filled again without keeping old rows or ticks.
// The incoming checked flag decides which rows start ticked.
void TfmDetectedCashRegisters::setFound(const std::vector<TFoundCashRegister>& found)
{
    table.emptyTable();
    for (const TFoundCashRegister& r : found) {
        table.append();
        table.fieldByName(QStringLiteral("id"))->setAsInteger(r.id);
        // The dialog's own rows: read-only for the user, not for the fill.
        for (const char* name : {"model", "worksNumber", "comPort"})
            table.fieldByName(QLatin1String(name))->setReadOnly(false);
        table.fieldByName(QStringLiteral("model"))->setAsString(r.model);
        table.fieldByName(QStringLiteral("worksNumber"))->setAsString(r.worksNumber);
        table.fieldByName(QStringLiteral("comPort"))->setAsInteger(r.comPort);
        table.fieldByName(QStringLiteral("isChecked"))->setAsInteger(r.checked ? 1 : 0);
        table.fieldByName(QStringLiteral("code"))->setAsString(r.code);
        table.post();
    }
    // Locks the columns again once the rows are in; without this the user could edit the model,
    // works number and port.
    for (const char* name : {"model", "worksNumber", "comPort"})
        table.fieldByName(QLatin1String(name))->setReadOnly(true);
    // The appends leave the cursor on the last row, so it is moved back for the list to open at
    // its top.
    table.first();
}

// Returns the rows in table order, the unticked ones too; the caller picks by the checked flag. An
// empty table gives an empty vector.
std::vector<TFoundCashRegister> TfmDetectedCashRegisters::found() const
{
    std::vector<TFoundCashRegister> rows;
    // Reading the rows means moving the table's cursor, which a const table doesn't allow. The
    // contents stay unchanged, and the cursor is put back at the end.
    auto& t = const_cast<TJTable&>(table);
    const TBookmark back = t.getBookmark();
    for (t.first(); !t.eof(); t.next()) {
        TFoundCashRegister r;
        r.id = int(t.fieldByName(QStringLiteral("id"))->asLargeInt());
        r.model = t.fieldByName(QStringLiteral("model"))->asString();
        r.worksNumber = t.fieldByName(QStringLiteral("worksNumber"))->asString();
        r.comPort = int(t.fieldByName(QStringLiteral("comPort"))->asLargeInt());
        // Only the value 1 counts as ticked.
        r.checked = t.fieldByName(QStringLiteral("isChecked"))->asLargeInt() == 1;
        r.code = t.fieldByName(QStringLiteral("code"))->asString();
        rows.push_back(r);
    }
    // Returns to the row that was current before the scan, provided its bookmark still holds, so
    // reading the list doesn't move the user's place in the grid.
    if (t.bookmarkValid(back))
        t.gotoBookmark(back);
    return rows;
}

} // namespace zx
