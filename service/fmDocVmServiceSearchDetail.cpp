#include "service/fmDocVmServiceSearchDetail.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Translate.h"
#include "framework/controls/FolderTree.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TfmDocVmServiceSearchDetail::TfmDocVmServiceSearchDetail(TDataSet* table, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmDocVmServiceSearchDetail"));
    setWindowTitle(QStringLiteral("Выберите документ обслуживания ТА"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(520, 260);

    m_layout = std::make_unique<GridLayoutModel>();
    const int band = m_layout->addBand(QString());
    const auto column = [&](const char* field, const char* caption, int width, bool check) {
        const int c = m_layout->addColumn(QStringLiteral("grid") + QLatin1String(field), band, width);
        GridLayoutModel::Column& col = m_layout->column(c);
        col.fieldName = QLatin1String(field);
        col.caption = Translate(QString::fromUtf8(caption));
        if (table)
            if (TField* f = table->findField(col.fieldName))
                f->setDisplayLabel(col.caption);
        if (check) {
            col.editor.kind = TEditorKind::Check;
            col.editor.valueChecked = QStringLiteral("1");
            col.editor.valueUnchecked = QStringLiteral("0");
        }
    };
    column("isActual", "Проведён", 70, true);
    column("docNo", "№", 100, false);
    column("docDt", "Дата и время", 140, false);
    column("vmServiceKind", "Вид обслуживания", 180, false);

    grid = new GridView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setDataSet(table);
    grid->setLayoutModel(m_layout.get());
    if (DataSetModel* model = grid->dataSetModel())
        model->setReadOnly(true);
    connect(grid, &GridView::cellDoubleClicked, this, &QDialog::accept);
    for (const TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right})
        if (QAbstractItemView* pane = grid->pane(side))
            pane->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addLayout(MakeOkCancelRow(this, btOk, btCancel));
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

TfmDocVmServiceSearchDetail::~TfmDocVmServiceSearchDetail()
{
    // The view goes before its layout.
    delete grid;
    grid = nullptr;
}

bool TfmDocVmServiceSearchDetail::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched != this) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zx
