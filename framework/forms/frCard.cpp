/*
 * Shows extra rows of a card's record in an inspector under a toolbar and routes what the user
 * does there to the entity behind the card. Rows enter through addField(), which fills m_rows;
 * clicks and copying look a row up there by its inspector id. The data stays in the card's table,
 * reached through dataSet(), and fmInterface answers edit, draw, button and action requests when
 * it is set. prepare() loads the stored row layout and saveSettings() writes it under the same
 * key, so the object names must be set before either runs.
 */
#include "framework/forms/frCard.h"

#include "framework/base/Availability.h"
#include "framework/base/CommandIcons.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridHelpers.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"

#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

TfrCard::TfrCard(TfmCard* owner, QWidget* parent) : QWidget(parent), card(owner)
{
    if (card)
        fmInterface = card->fmInterface();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    layout->addWidget(toolBar);
    cardEdit = new TInspectorView(this);
    cardEdit->setObjectName(QStringLiteral("cardEdit"));
    cardEdit->setAutoRowHeight(true);
    cardEdit->setCancelOnExit(true);
    cardEdit->setDataSet(dataSet());
    layout->addWidget(cardEdit, 1);

    // The object name stays as written while the visible text is translated, so an action can be
    // found by name in any language.
    const auto make = [this](const QString& name, const QString& hint) {
        QAction* a = toolBar->addAction(Translate(hint));
        a->setObjectName(name);
        a->setToolTip(Translate(hint));
        return a;
    };
    mnCopyCard = make(QStringLiteral("mnCopyCard"), QStringLiteral("Копировать"));
    mnCusomizing = make(QStringLiteral("mnCusomizing"), QStringLiteral("Отображаемые поля..."));
    mnShowAllColumns = make(QStringLiteral("mnShowAllColumns"), QStringLiteral("Отобразить все поля"));
    mnVerticalList = make(QStringLiteral("mnVerticalList"), QStringLiteral("Вертикальный список"));
    mnVerticalList->setCheckable(true);
    // The separator and mnAction stay hidden until addAction() puts the first entry into the menu.
    tbActionSeparator = toolBar->addSeparator();
    tbActionSeparator->setVisible(false);
    pmCardFrameAction = new QMenu(this);
    mnAction = make(QStringLiteral("mnAction"), QStringLiteral("Действия"));
    mnAction->setMenu(pmCardFrameAction);
    mnAction->setVisible(false);
    DecorateCommandBar(toolBar);

    connect(mnCopyCard, &QAction::triggered, this, [this] {
        Guarded([this] {
            // Posted before the model is read, so that a value still being typed is part of the
            // copy.
            cardEdit->postEditor();
            const TInspectorModel* model = cardEdit->inspectorModel();
            // The callback gets a position in the display order, not a row id. With order {2, 0,
            // 1}, position 0 reads the value of row 2; a position past the end yields empty text.
            const std::vector<int> order = model->rowsInOrder();
            CopyInspectorToClipboard(cardEdit->layout(), [&](int row) {
                return row < int(order.size()) ? model->displayedValue(order[size_t(row)]) : QString();
            });
        });
    });
    connect(mnCusomizing, &QAction::triggered, this, [this] {
        cardEdit->postEditor();
        cardEdit->setCustomizing(!cardEdit->isCustomizing());
    });
    connect(mnShowAllColumns, &QAction::triggered, this, [this] {
        cardEdit->postEditor();
        cardEdit->showAllRows();
    });
    connect(mnVerticalList, &QAction::toggled, this, [this](bool down) {
        cardEdit->postEditor();
        // The button is the inverse of the view's flag: pressed means automatic bands are off.
        // prepare() applies the same inversion when it sets the button.
        cardEdit->setAutoBandCount(!down);
    });
    connect(mnAction, &QAction::triggered, this, [this] {
        // In Qt's default popup mode a tool button opens its menu only after a held press, so a
        // plain click opens it here.
        if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(mnAction)))
            button->showMenu();
    });
    connect(cardEdit, &TInspectorView::rowButtonClicked, this, [this](int id, int button, const QString& typed) {
        Guarded([&] {
            // rowButtonClick() has no parameter for the typed text; it reads fSearchText and
            // clears it when it returns.
            fSearchText = typed;
            rowButtonClick(id, button);
        });
    });
    // The entity may refuse the edit of the focused row.
    cardEdit->setEditingHook(std::make_shared<const TEditingHook>([this](TEditingArgs& args) {
        // args.allow goes in as the current answer and is replaced by the entity's. Without an
        // entity it stays as it came.
        if (fmInterface)
            args.allow = fmInterface->doTableEditing(card, dataSet(), args.fieldName, args.allow);
    }));
    cardEdit->setDrawValueHook([this](const QString& fieldName, TGridCellDrawArgs& args) {
        if (!fmInterface || !fmInterface->OnCardDrawValue)
            return;
        // Text and background travel by copy and have to be written back after the call. The font
        // is passed by pointer, so a change to it reaches args directly.
        TFmCardDrawArgs a;
        a.fm = card;
        a.table = dataSet();
        a.cardEdit = cardEdit;
        a.fieldName = fieldName;
        a.text = args.text;
        a.color = args.background;
        a.font = &args.font;
        fmInterface->OnCardDrawValue(a);
        args.text = a.text;
        args.background = a.color;
    });
}

TfrCard::~TfrCard()
{
    // The view is a child widget and is deleted only later, in QWidget's destructor. It lets go of
    // the card's table here, while the members of this page still exist.
    cardEdit->setDataSet(nullptr);
}

// The result points into the card and is not owned here; it is null when the page has no card.
TDataSet* TfrCard::dataSet() const
{
    return card ? &card->table : nullptr;
}

// m_rows gets its entries only through this call, and rowButtonClick() and copyRows() index it by
// inspector row id. A row added to cardEdit in another way would have no matching entry.
int TfrCard::addField(const QString& fieldName, const QString& caption, const QString& kind,
                      TFmInterface* rowInterface, bool required, const QString& modalSD)
{
    return AddCardField(*cardEdit, m_layout, m_rows, fieldName, caption, kind, rowInterface, required, modalSD);
}

int TfrCard::addCoverField(const TCoverColumnSpec& spec)
{
    return addField(spec.alias, spec.caption, spec.kind, spec.fmInterface, spec.required, spec.modalSD);
}

void TfrCard::setRowMasked(const QString& fieldName, QChar mask)
{
    TInspectorModel* model = cardEdit->inspectorModel();
    model->setRowMasked(model->rowByFieldName(fieldName), mask);
}

void TfrCard::bindRowDialog(const QString& fieldName, const QString& dialogName)
{
    const int id = cardEdit->inspectorModel()->rowByFieldName(fieldName);
    m_rowDialogs.insert(id, dialogName);
    // The tip function asks for availability each time it is called, so the answer can change
    // without binding again. A row with another kind of delegate gets no tip, but rowButtonClick()
    // still checks its dialog.
    if (auto* buttons = qobject_cast<TButtonDelegate*>(cardEdit->rowDelegate(id)))
        buttons->setButtonTip([dialogName] {
            return TAvailability::dialogAvailable(dialogName) ? QString() : TAvailability::notImplementedTip();
        });
}

// Button 0 of a Modal row opens the selection dialog; every other combination goes to
// columnButtonClick(). For example, button 1 of a Modal row takes the second path.
void TfrCard::rowButtonClick(int row, int buttonIndex)
{
    // Runs on every exit, the throw below included, so text typed for one click cannot seed the
    // next.
    const auto clear = qScopeGuard([this] { fSearchText.clear(); });
    // Comes before the checks for card and entity, so the tip is raised even on a page that has
    // neither.
    if (buttonIndex == 0 && m_rowDialogs.contains(row) && !TAvailability::dialogAvailable(m_rowDialogs.value(row)))
        throw Error(TAvailability::notImplementedTip());
    if (!card || !fmInterface || row < 0 || size_t(row) >= m_rows.size())
        return;
    const InspectorLayoutModel::Row& r = m_rows[size_t(row)];
    const TInspectorModel* model = cardEdit->inspectorModel();
    const bool editable = !model->isRowReadOnly(row) && !model->isReadOnly();
    // This path is taken for read-only rows too, with the state passed in column.editable; the
    // dialog path below stops instead. column.editor borrows from m_rows and serves only for this
    // call.
    if (r.editor.kind != TEditorKind::Modal || buttonIndex != 0) {
        TButtonColumn column;
        column.editor = &r.editor;
        column.caption = r.caption;
        column.editable = editable;
        column.frameName = objectName();
        fmInterface->columnButtonClick(column, buttonIndex, card, dataSet(), r.fieldName, fSearchText);
        return;
    }
    if (!editable)
        return;
    // The cast gives null when the row holds no TFmInterface, and that null is passed on.
    auto* templ = qobject_cast<TFmInterface*>(r.editor.fmInterface.data());
    fmInterface->showModalDialog(dataSet(), r.fieldName, r.caption, templ, r.editor.keyField, r.editor.nameField,
                                 fSearchText, r.editor.modalSD, card, objectName());
}

void TfrCard::prepare()
{
    if (parentWidget())
        cardEdit->resize(parentWidget()->contentsRect().width(), cardEdit->height());
    if (fmInterface) {
        // The stored layout is loaded into a copy of the current one, so rows added after
        // prepare() are not part of what is loaded here.
        InspectorLayoutModel layout = cardEdit->layout();
        TFmInterface::fmManager()->settings().loadInspectorLayout(
            fmInterface->objectName(), QString(), TSettingsStore::layoutKey(objectName(), cardEdit->objectName()),
            &layout);
        cardEdit->applyLayout(layout);
    }
    // Read after applyLayout(), so the button matches the loaded layout. If this fires toggled,
    // the handler only sets the value the view already has.
    mnVerticalList->setChecked(!cardEdit->autoBandCount());
}

void TfrCard::afterRefresh()
{
    if (cardEdit->hasFocus())
        cardEdit->viewport()->update();
}

void TfrCard::saveSettings()
{
    if (!fmInterface)
        return;
    // The key is built from the object names of the page and the view, as in prepare(). Renaming
    // either one cuts the link to layouts already stored.
    const InspectorLayoutModel layout = cardEdit->layout();
    TFmInterface::fmManager()->settings().saveInspectorLayout(
        fmInterface->objectName(), QString(), TSettingsStore::layoutKey(objectName(), cardEdit->objectName()), &layout);
}

std::vector<TCardCopyRow> TfrCard::copyRows() const
{
    std::vector<TCardCopyRow> rows;
    const TInspectorModel* model = cardEdit->inspectorModel();
    for (int id : model->rowsInOrder()) {
        const TInspectorModel::Row& r = model->row(id);
        TCardCopyRow row{r.fieldName, r.kind, r.isCategory, QString()};
        // Rows without an entry in m_rows keep an empty modalSD: with three entries, ids 0 to 2
        // are looked up and id 3 is not.
        if (size_t(id) < m_rows.size())
            row.modalSD = m_rows[size_t(id)].editor.modalSD;
        rows.push_back(row);
    }
    return rows;
}

void TfrCard::copyFrom(TfrCard& source)
{
    TDataSet* to = dataSet();
    TDataSet* from = source.dataSet();
    if (!to || !from || !card)
        return;
    // The list is built from this page's rows, not the source's. An empty list returns before
    // edit(), so the dataset does not enter editing for nothing.
    const QStringList fields = CardCopyFields(copyRows(), *to, card->selection(), false, false);
    if (fields.isEmpty())
        return;
    if (!to->isEditing())
        to->edit();
    // A field the source lacks is skipped and keeps its value in the target.
    for (const QString& name : fields)
        if (TField* f = from->findField(name))
            to->fieldByName(name)->setValue(f->value());
}

void TfrCard::addAction(const QString& caption, bool beginGroup, const QList<QIcon>* imageList, int imageIndex)
{
    mnAction->setVisible(true);
    tbActionSeparator->setVisible(true);
    if (beginGroup)
        pmCardFrameAction->addSeparator();
    // Only the menu text is translated. The raw caption is kept as data and handed to
    // doActionClick(), so the entity can compare it independently of the language.
    QAction* action = pmCardFrameAction->addAction(Translate(caption));
    action->setToolTip(caption);
    action->setData(caption);
    // An index outside the list, such as -1, leaves the action without an icon.
    if (imageList && imageIndex >= 0 && imageIndex < imageList->size())
        action->setIcon(imageList->at(imageIndex));
    connect(action, &QAction::triggered, this, [this, caption] {
        Guarded([&] {
            if (fmInterface)
                fmInterface->doActionClick(card, pageCaption, caption);
        });
    });
}

} // namespace zx
