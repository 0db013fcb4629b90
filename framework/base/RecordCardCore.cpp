#include "framework/base/RecordCardCore.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/gui/ErrorHandler.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "core/text/Prompt.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QWidget>

namespace zx {

TRecordCardCore::TRecordCardCore(QWidget& form, TJTable& table, TSelection& selection)
    : m_form(form), m_table(table), m_selection(selection)
{
}

void TRecordCardCore::takeRequest()
{
    TfmManager* manager = TFmInterface::fmManager();
    fi = manager->requestedInterface();
    if (!fi)
        throw Error(QStringLiteral("Unknown TfmInterface."));
    const TOpenRequest& request = manager->request();
    key = request.requestKey.isEmpty() ? QStringLiteral("-1") : request.requestKey;
    modal = request.requestModal;
    values = request.requestValues;
    connection = TCardContext::connection();
}

void TRecordCardCore::editRecord()
{
    if (m_table.isEditing())
        return;
    if (m_table.isEmpty())
        m_table.append();
    else
        m_table.edit();
}

bool TRecordCardCore::loadRecord(QAction* markAction)
{
    fi->doBeforeRefresh(&m_form, &m_table);
    m_selection.additionalWhere.clear();
    m_selection.recordId = key;
    if (m_table.active() && m_table.isEditing())
        m_table.cancel();
    m_selection.selectFromDB(&rights->forLoad());
    m_table.resetChanges();

    if (const TField* deleted = m_table.findField(QStringLiteral("isDeleted")); deleted && markAction)
        markAction->setChecked(!m_table.isEmpty() && deleted->asLargeInt() > 0);
    const qint64 id = key.toLongLong();
    if (id > 0 && m_table.isEmpty()) {
        ShowWarning(deletedWarning);
        closing = true;
        m_form.close();
        return false;
    }
    if (id <= 0) {
        m_table.append();
        for (const char* zero : {"isDeleted", "isFolder"})
            if (TField* f = m_table.findField(QString::fromLatin1(zero)); f && f->isNull())
                f->setValue(TJValue(0));
        fi->doAfterInsert(&m_form, &m_table);
        for (qsizetype i = 0; i + 1 < values.size(); i += 2) {
            if (TField* f = m_table.findField(values[i].toString()))
                f->setValue(values[i + 1].isNull() ? TJValue() : TJValue(values[i + 1].toString()));
        }
    }
    return true;
}

void TRecordCardCore::markDeleted(bool down)
{
    editRecord();
    m_table.fieldByName(QStringLiteral("isDeleted"))->setValue(down ? TJValue(key.toLongLong()) : TJValue(0));
}

void TRecordCardCore::refreshClick()
{
    if (!hasChanges()) {
        refresh();
        return;
    }
    const int answer =
        AskYesNoCancelFmt(QStringLiteral("Сохранить изменения в карточке \"%\"?"), {m_form.windowTitle()});
    if (answer == idYes) {
        apply(true);
        refresh();
    } else if (answer == idNo) {
        refresh();
    }
}

void TRecordCardCore::deleteClick()
{
    if (fi->doMenuDelete(&m_form, &m_table))
        return;
    if (!AskOkCancel(deleteQuestion))
        return;
    const auto dropChanges = [this] {
        m_table.resetChanges();
        if (changesDropped)
            changesDropped();
        closing = true;
    };
    if (key.toLongLong() <= 0) {
        if (m_table.isEditing())
            m_table.cancel();
        dropChanges();
        m_form.close();
        return;
    }
    fi->doBeforeDelete(&m_form, &m_table);
    m_table.deleteFromDB(&rights->forDelete());
    dropChanges();
    try {
        if (recordChanged)
            recordChanged();
    } catch (...) {
        m_form.close();
        throw;
    }
    m_form.close();
}

QTimer* TRecordCardCore::loadAfterShow(std::function<void()> load)
{
    return TCardContext::loadAfterShow(m_form, std::move(load), [this] { closing = true; });
}

void TRecordCardCore::updateCaption()
{
    const QString caption = key.toLongLong() > 0 ? fi->Caption : fi->CaptionNew;
    TCardContext::showCaption(m_form, TFmInterface::expandCaption(caption, m_table));
}

bool TRecordCardCore::canClose()
{
    if (closing || !hasChanges())
        return true;
    const int answer =
        AskYesNoCancelFmt(QStringLiteral("Сохранить изменения в карточке \"%\"?"), {m_form.windowTitle()});
    if (answer == idYes)
        return Guarded([this] { apply(false); });
    if (answer == idNo) {
        if (m_table.isEditing())
            m_table.cancel();
        m_table.resetChanges();
        if (changesDropped)
            changesDropped();
        return true;
    }
    return false;
}

void TRecordCardCore::closeEvent(QCloseEvent* event)
{
    if (!canClose()) {
        event->ignore();
        return;
    }
    const TCloseAction action = fi ? fi->doFormClose(&m_form, TCloseAction::Free) : TCloseAction::Free;
    if (action == TCloseAction::None) {
        closing = false;
        event->ignore();
        return;
    }
    if (action == TCloseAction::Free) {
        if (fi) {
            if (storeState)
                storeState();
            TFmInterface::fmManager()->savePosition(fi->objectName(), &m_form);
            fi->formClosed(&m_form);
        }
        if (rights)
            rights->unregisterForm();
        m_selection.setTable(nullptr);
        if (!modal)
            m_form.deleteLater();
    }
    event->accept();
}

QAction* AddRecordCardCommand(QToolBar& toolBar, const char* name, const QString& caption)
{
    QAction* a = toolBar.addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    return a;
}

TRecordCardCommands AddRecordCardCommands(QWidget& form)
{
    TRecordCardCommands c;
    c.toolBar = new QToolBar(&form);
    c.mnRefresh = AddRecordCardCommand(*c.toolBar, "mnRefresh", QStringLiteral("Обновить"));
    c.mnRefresh->setShortcut(Qt::Key_F5);
    c.mnNewElement = AddRecordCardCommand(*c.toolBar, "mnNewElement", QStringLiteral("Создать элемент"));
    c.mnApply = AddRecordCardCommand(*c.toolBar, "mnApply", QStringLiteral("Применить"));
    c.mnApply->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    c.mnDelete = AddRecordCardCommand(*c.toolBar, "mnDelete", QStringLiteral("Удалить"));
    c.mnDeleteRestore = AddRecordCardCommand(*c.toolBar, "mnDeleteRestore", QStringLiteral("Пометка об удалении"));
    c.mnDeleteRestore->setCheckable(true);
    return c;
}

TRecordCardButtons AddRecordCardButtons(QWidget& form)
{
    TRecordCardButtons b;
    b.btOk = new QPushButton(QStringLiteral("OK"), &form);
    b.btCancel = new QPushButton(QStringLiteral("Отмена"), &form);
    b.btApply = new QPushButton(QStringLiteral("Применить"), &form);
    b.btOk->setObjectName(QStringLiteral("btOk"));
    b.btCancel->setObjectName(QStringLiteral("btCancel"));
    b.btApply->setObjectName(QStringLiteral("btApply"));
    b.row = new QHBoxLayout;
    b.row->addStretch();
    b.row->addWidget(b.btOk);
    b.row->addWidget(b.btCancel);
    b.row->addWidget(b.btApply);
    return b;
}

} // namespace zx
