#include "tasks/steps/fmStepTypeDialog.h"

#include "core/connection/JClient.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace zx {

std::function<int(TfmStepTypeDialog&)>& TfmStepTypeDialog::execDialog()
{
    static std::function<int(TfmStepTypeDialog&)> exec = [](TfmStepTypeDialog& d) { return d.exec(); };
    return exec;
}

TfmStepTypeDialog::TfmStepTypeDialog(TJClient& client, QWidget* parent)
    : QDialog(parent), m_client(client), m_layout(std::make_unique<GridLayoutModel>())
{
    setObjectName(QStringLiteral("fmStepTypeDialog"));
    setWindowTitle(QStringLiteral("Новая задача"));
    table.setJClient(&client);
    table.setTrackChanges(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Выберите тип задачи:"), this));
    m_layout->addBand(QString());
    const int c = m_layout->addColumn(QStringLiteral("name"), 0, 300);
    m_layout->column(c).fieldName = QStringLiteral("name");
    m_layout->column(c).caption = QStringLiteral("Тип задачи");
    grid = new GridView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setLayoutModel(m_layout.get());
    grid->setReadOnly(true);
    grid->setDataSet(&table);
    grid->setColumnAutoWidth(true);
    grid->applyLayout();
    connect(grid, &GridView::cellDoubleClicked, this, [this] { accept(); });
    layout->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btOK, &QPushButton::clicked, this, [this] { accept(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    resize(360, 320);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, [this] { Guarded([&] { loadTypes(); }); });
    TranslateComponent(this);
}

TfmStepTypeDialog::~TfmStepTypeDialog()
{
    delete grid;
}

void TfmStepTypeDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    if (!m_loaded)
        m_timer->start();
}

void TfmStepTypeDialog::loadTypes()
{
    m_loaded = true;
    table.close();
    table.setSQL({QStringLiteral("select * from tbStepType order by name")});
    table.selectFromDB(30);
    table.first();
}

void TfmStepTypeDialog::accept()
{
    if (!table.active() || table.isEmpty()) {
        Guarded([] { RaiseError(QStringLiteral("Выберите тип задачи.")); });
        return;
    }
    QDialog::accept();
}

} // namespace zx
