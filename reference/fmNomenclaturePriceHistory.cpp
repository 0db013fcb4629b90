/*
 * Shows the caller's price dataset in a read-only grid with four fixed columns, sorted by date
 * from the newest. The dialog works on the dataset itself, so it borrows two things from it, the
 * sort order and the field labels. setDataSet saves both before changing them, and restoreOrder
 * gives them back on closing, on destruction or when another dataset is bound. Because done also
 * unbinds the dataset, setDataSet has to be called again before the dialog is shown a second time.
 */
#include "reference/fmNomenclaturePriceHistory.h"

#include "core/data/Field.h"

#include "core/data/DataSet.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Translate.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace zx {

TfmNomenclaturePriceHistory::TfmNomenclaturePriceHistory(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmNomenclaturePriceHistory"));
    setWindowTitle(QStringLiteral("История изменения цены"));
    grid = new GridView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setSortOnHeaderClick(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid);
    resize(520, 320);

    m_layout = std::make_unique<GridLayoutModel>();
    const int band = m_layout->addBand(QString());
    auto column = [&](const char* field, const char* caption, int width) {
        const int c = m_layout->addColumn(QStringLiteral("col_") + QLatin1String(field), band, width);
        m_layout->column(c).fieldName = QLatin1String(field);
        m_layout->column(c).caption = QString::fromUtf8(caption);
    };
    column("dt", "Дата", 120);
    column("okei", "Единица измерения", 140);
    column("price", "Цена", 90);
    column("currency", "Валюта", 90);

    // The grid would keep Escape for itself; the form sees keys first.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);
    TranslateComponent(this);
    // These captions live in the layout model, which isn't a widget of the dialog, so they are
    // translated one by one. It must happen before setDataSet, which copies them into the field
    // labels.
    for (int c = 0; c < m_layout->columnCount(); ++c)
        m_layout->column(c).caption = Translate(m_layout->column(c).caption);
}

// Left to Qt, the grid would be deleted by the base class destructor, which runs after m_layout
// has already been destroyed.
TfmNomenclaturePriceHistory::~TfmNomenclaturePriceHistory()
{
    restoreOrder();
    // The view goes before the layout it shows.
    delete grid;
    grid = nullptr;
}

void TfmNomenclaturePriceHistory::setDataSet(TDataSet* dataSet)
{
    // Must come before anything is saved. If the same dataset is bound twice, its own labels and
    // order are back in place by now; otherwise the dialog's captions would be saved as the
    // originals.
    restoreOrder();
    m_dataSet = dataSet;
    m_sortFields = dataSet ? dataSet->sortFields() : QString();
    // The headers show the fields' labels: the dialog's captions stand in
    // them while it shows the caller's rows.
    m_labels.clear();
    if (dataSet)
        for (int c = 0; c < m_layout->columnCount(); ++c)
            if (TField* f = dataSet->findField(m_layout->column(c).fieldName)) {
                m_labels.emplace_back(f->fieldName(), f->displayLabel());
                f->setDisplayLabel(m_layout->column(c).caption);
            }
    grid->setDataSet(dataSet);
    grid->setLayoutModel(m_layout.get());
    if (DataSetModel* model = grid->dataSetModel())
        model->setReadOnly(true);
    // The order was saved above, so this sort can be undone.
    if (dataSet)
        grid->sortByColumn(grid->columnOf(QStringLiteral("dt")), TColumnSort::Descending);
}

// Can be called repeatedly: it forgets the dataset at the end, so a second call changes nothing.
// The order is put back on an active dataset alone, the labels on a closed one too, and a field
// that no longer exists is skipped.
void TfmNomenclaturePriceHistory::restoreOrder()
{
    if (m_dataSet && m_dataSet->active())
        m_dataSet->setSortFields(m_sortFields);
    if (m_dataSet)
        for (const auto& [name, label] : m_labels)
            if (TField* f = m_dataSet->findField(name))
                f->setDisplayLabel(label);
    m_labels.clear();
    m_dataSet = nullptr;
}

void TfmNomenclaturePriceHistory::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_centred)
        return;
    // Centred on the first show; later ones keep the place the user moved the window to.
    m_centred = true;
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

// Escape arrives here through reject. The dataset gets its order and labels back before the grid
// lets it go.
void TfmNomenclaturePriceHistory::done(int result)
{
    restoreOrder();
    grid->setDataSet(nullptr);
    QDialog::done(result);
}

} // namespace zx
