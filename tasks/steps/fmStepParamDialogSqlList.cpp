#include "tasks/steps/fmStepParamDialogSqlList.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/controls/ColumnBuilder.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TStepChooser& StepChooser()
{
    static TStepChooser choose = [](TFmInterface* fi, QWidget* parent, const QString& caption,
                                    const QString& filter, const QString& nameField, int& id, QString& name) {
        return ChooseModalValue(fi, parent, QStringLiteral("table_name"), nameField, filter, caption, id, name);
    };
    return choose;
}

std::function<int(TfmStepParamDialogSqlList&)>& TfmStepParamDialogSqlList::execDialog()
{
    static std::function<int(TfmStepParamDialogSqlList&)> exec = [](TfmStepParamDialogSqlList& d) {
        return d.exec();
    };
    return exec;
}

TfmStepParamDialogSqlList::TfmStepParamDialogSqlList(const QString& caption, const QString& description,
                                                     const QStringList& ids, const QStringList& names,
                                                     TFmInterface* fi, const QString& filter,
                                                     const QString& nameField, QWidget* parent)
    : QDialog(parent), m_ids(ids), m_fi(fi), m_filter(filter), m_nameField(nameField)
{
    setObjectName(QStringLiteral("fmStepParamDialogSqlList"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    lbDescr = new QLabel(description, this);
    lbDescr->setObjectName(QStringLiteral("lbDescr"));
    lbDescr->setWordWrap(true);
    lbDescr->setVisible(!description.isEmpty());
    layout->addWidget(lbDescr);
    auto* middle = new QHBoxLayout;
    lbList = new QListWidget(this);
    lbList->setObjectName(QStringLiteral("lbList"));
    for (qsizetype i = 0; i < m_ids.size(); ++i)
        lbList->addItem(i < names.size() ? names[i] : QString());
    middle->addWidget(lbList, 1);
    auto* side = new QVBoxLayout;
    const auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        side->addWidget(b);
        return b;
    };
    btAdd = button("btAdd", "Добавить");
    btDelete = button("btDelete", "Удалить");
    btDeleteAll = button("btDeleteAll", "Удалить все");
    btUp = button("btUp", "Вверх");
    btDown = button("btDown", "Вниз");
    side->addStretch(1);
    middle->addLayout(side);
    layout->addLayout(middle, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    layout->addLayout(bottom);
    connect(btAdd, &QPushButton::clicked, this, [this] { Guarded([&] { addClick(); }); });
    connect(btDelete, &QPushButton::clicked, this, [this] { deleteClick(); });
    connect(btDeleteAll, &QPushButton::clicked, this, [this] { deleteAllClick(); });
    connect(btUp, &QPushButton::clicked, this, [this] { moveClick(-1); });
    connect(btDown, &QPushButton::clicked, this, [this] { moveClick(1); });
    connect(btOK, &QPushButton::clicked, this, [this] {
        m_changed = true;
        m_answered = true;
        accept();
    });
    connect(btCancel, &QPushButton::clicked, this, [this] {
        m_answered = true;
        reject();
    });
    resize(420, 320);
    TranslateComponent(this);
}

QStringList TfmStepParamDialogSqlList::names() const
{
    QStringList list;
    for (int i = 0; i < lbList->count(); ++i)
        list << lbList->item(i)->text();
    return list;
}

void TfmStepParamDialogSqlList::select(int row)
{
    if (row >= 0 && row < lbList->count())
        lbList->setCurrentRow(row);
}

void TfmStepParamDialogSqlList::addClick()
{
    int id = 0;
    QString name;
    if (!StepChooser()(m_fi, this, windowTitle(), m_filter, m_nameField, id, name) || id == 0)
        return;
    if (m_ids.contains(QString::number(id))) {
        ShowWarning(QStringLiteral("Данный элемент уже присутсвует в списке."));
        return;
    }
    m_ids << QString::number(id);
    lbList->addItem(name);
    select(lbList->count() - 1);
    m_edited = true;
}

void TfmStepParamDialogSqlList::deleteClick()
{
    const int row = lbList->currentRow();
    if (row < 0 || row >= m_ids.size())
        return;
    m_ids.removeAt(row);
    delete lbList->takeItem(row);
    select(std::min(row, lbList->count() - 1));
    m_edited = true;
}

void TfmStepParamDialogSqlList::deleteAllClick()
{
    if (m_ids.isEmpty() || !AskYesNo(QStringLiteral("Удалить все элементы из списка?")))
        return;
    m_ids.clear();
    lbList->clear();
    m_edited = true;
}

void TfmStepParamDialogSqlList::moveClick(int step)
{
    const int row = lbList->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= lbList->count())
        return;
    m_ids.swapItemsAt(row, to);
    QListWidgetItem* item = lbList->takeItem(row);
    lbList->insertItem(to, item);
    select(to);
    m_edited = true;
}

void TfmStepParamDialogSqlList::closeEvent(QCloseEvent* event)
{
    if (!m_answered && m_edited) {
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
        if (answer == idCancel) {
            event->ignore();
            return;
        }
        m_changed = answer == idYes;
        if (m_changed)
            setResult(QDialog::Accepted);
    }
    QDialog::closeEvent(event);
}

} // namespace zx
