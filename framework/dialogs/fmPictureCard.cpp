/*
 * Edits one tbPicture record in a window: its name, its folder and an image taken from a file.
 * User input goes into the table's fields first, and the widgets are filled from those fields, so
 * the table is the state that the methods share. The constructor builds widgets and selection,
 * lets the form interface adjust them, then hands refreshCard to m_card for the first load. Saving
 * runs through apply, which posts the record, takes over a new key, renews the cached picture and
 * tells open lists. Shared card behaviour such as closing and deleting is delegated to m_card.
 */
#include "framework/dialogs/fmPictureCard.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/gui/PictureLoader.h"
#include "core/services/PictureCache.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/base/RecordCardCore.h"
#include "framework/controls/fmFolderFieldDialog.h"
#include "framework/dialogs/CardPicturePane.h"
#include "framework/grid/ButtonEdit.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace zx {

void TfmPictureCard::registerClass()
{
    // The factory passes no arguments, so a card learns what to open from the pending request that
    // its constructor takes.
    TfmManager::registerFormClass(QString::fromLatin1(kFormClass), [] { return new TfmPictureCard; });
}

TfmPictureCard::TfmPictureCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmPictureCard"));
    // Comes first because the code below already relies on what m_card holds, such as its
    // connection and form interface.
    m_card.takeRequest();
    // These four hooks let the shared card core call back into this form, which alone knows how to
    // save and show a picture record.
    m_card.hasChanges = [this] { return hasChanges(); };
    m_card.apply = [this](bool refresh) { apply(refresh); };
    m_card.refresh = [this] { refreshCard(); };
    m_card.recordChanged = [this] { notifyRecordChanged(); };

    const TRecordCardCommands commands = AddRecordCardCommands(*this);
    toolBar = commands.toolBar;
    mnRefresh = commands.mnRefresh;
    mnNewElement = commands.mnNewElement;
    mnApply = commands.mnApply;
    mnDelete = commands.mnDelete;
    mnDeleteRestore = commands.mnDeleteRestore;
    toolBar->addSeparator();
    mnLoadPicture = AddRecordCardCommand(*toolBar, "mnLoadPicture", QStringLiteral("Загрузить из файла..."));

    lbName = new QLabel(QStringLiteral("Наименование:"), this);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edParent = new TButtonEdit(this);
    edParent->setObjectName(QStringLiteral("edParent"));
    // The folder text can't be typed, because a folder is an id and a name that must change
    // together; the two buttons do that.
    edParent->setTextReadOnly(true);
    edParent->addButton();
    edParent->addButton(style()->standardIcon(QStyle::SP_LineEditClearButton));
    auto* top = new QGridLayout;
    top->setHorizontalSpacing(16);
    top->addWidget(lbName, 0, 0);
    top->addWidget(edName, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Группа:"), this), 1, 0);
    top->addWidget(edParent, 1, 1);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setAlignment(Qt::AlignCenter);
    Image->setMinimumSize(120, 120);
    const TRecordCardButtons buttons = AddRecordCardButtons(*this);
    btOk = buttons.btOk;
    btCancel = buttons.btCancel;
    btApply = buttons.btApply;
    QHBoxLayout* bottom = buttons.row;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addLayout(top);
    layout->addWidget(Image, 1);
    layout->addLayout(bottom);
    resize(420, 460);

    table.KeyField = QStringLiteral("id");
    table.JClient = m_card.connection;
    // textEdited fires for typing but not for setText, so filling the box in showRecord doesn't
    // mark the record as changed. An emptied box stores a null rather than an empty string.
    connect(edName, &QLineEdit::textEdited, this, [this](const QString& text) {
        Guarded([&] { setField(QStringLiteral("name"), text.isEmpty() ? TJValue() : TJValue(text)); });
    });
    // Button 0 opens the folder choice and any other index clears the folder, so the order in
    // which the buttons were added matters.
    connect(edParent, &TButtonEdit::buttonClicked, this, [this](int n) {
        Guarded([&] {
            if (n == 0)
                chooseParent();
            else
                clearParent();
        });
    });
    connect(mnRefresh, &QAction::triggered, this, [this] { Guarded([this] { refreshClick(); }); });
    connect(mnApply, &QAction::triggered, this, [this] { Guarded([this] { apply(true); }); });
    connect(btApply, &QPushButton::clicked, this, [this] { Guarded([this] { apply(true); }); });
    // The card closes only when Guarded returns true; after a failed save it stays open with the
    // input still in it.
    connect(btOk, &QPushButton::clicked, this, [this] {
        if (Guarded([this] { apply(false); }))
            close();
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(mnDelete, &QAction::triggered, this, [this] { Guarded([this] { deleteClick(); }); });
    connect(mnDeleteRestore, &QAction::triggered, this,
            [this](bool down) { Guarded([this, down] { deleteRestoreClick(down); }); });
    connect(mnLoadPicture, &QAction::triggered, this, [this] {
        Guarded([this] {
            // An empty file name means that the choice was cancelled, and the record stays
            // untouched.
            const QString file = ChoosePictureFile ? ChoosePictureFile() : QFileDialog::getOpenFileName(this);
            if (!file.isEmpty())
                loadPictureFile(file);
        });
    });
    connect(mnNewElement, &QAction::triggered, this, [this] {
        Guarded([this] {
            // The form interface may handle the insert itself; a true answer ends the default
            // handling.
            if (m_card.fi->doMenuInsert(this, &table))
                return;
            // A separate interface for new cards takes precedence over this card's own one.
            TFmInterface* target = m_card.fi->CardNew ? m_card.fi->CardNew.data() : m_card.fi.data();
            // The new card is given the folder of the current record as name and value pairs, so
            // it can start in the same group. Without a loaded record the list stays empty. Key -1
            // asks for a new record.
            QVariantList values;
            if (table.findField(QStringLiteral("parent_id")) && table.findField(QStringLiteral("parent")) &&
                table.active() && !table.isEmpty())
                values = {QStringLiteral("parent_id"), table.fieldByName(QStringLiteral("parent_id"))->value().toString(),
                          QStringLiteral("parent"), table.fieldByName(QStringLiteral("parent"))->asString()};
            target->open(values, QStringLiteral("-1"), m_card.modal);
        });
    });

    m_card.fi->loadPosition(this, m_card.modal);
    // The selection must be complete before doFormCreate receives it. The isDeleted column is
    // tested only after that call, since the handler may have changed the columns.
    buildSelection();
    m_card.fi->doFormCreate(&selection, this);
    if (!selection.columnExists(QStringLiteral("isDeleted")))
        mnDeleteRestore->setVisible(false);
    TranslateComponent(this);
    // The callback re-evaluates the buttons when the rights report a change. Both refreshCard and
    // apply dereference m_card.rights, so it has to exist before the first load is arranged below.
    m_card.rights = std::make_unique<TFormRights>(m_card.fi, TRightsFormKind::PictureCard, QString::fromLatin1(kFormClass),
                                             [this] { updateRights(); });
    m_card.rights->registerForm();
    m_card.loadAfterShow([this] { refreshCard(); });
}

TfmPictureCard::~TfmPictureCard()
{
    // Pairs with registerForm in the constructor.
    if (m_card.rights)
        m_card.rights->unregisterForm();
}

void TfmPictureCard::buildSelection()
{
    // Starting from an empty selection keeps a repeated call from adding the columns twice.
    selection.clear();
    selection.tableName = QStringLiteral("tbPicture");
    selection.from = QStringLiteral("tbPicture Main");
    selection.addCol(QStringLiteral("Main.id"), QStringLiteral("id"));
    selection.addCol(QStringLiteral("Main.isDeleted"), QStringLiteral("isDeleted"), QStringLiteral("isDeleted"));
    selection.addCol(QStringLiteral("Main.name"), QStringLiteral("name"), QStringLiteral("name"));
    // One modal column supplies two fields: parent_id with the folder's id and parent with its
    // name for display.
    selection.AddModalColumn(QStringLiteral("Main.parent_id tbPicture id name"), QStringLiteral("parent"),
                             QStringLiteral("parent_id"));
    selection.addCol(QStringLiteral("Main.img"), QStringLiteral("img"), QStringLiteral("img"));
    selection.addCol(QStringLiteral("Main.img_version"), QStringLiteral("img_version"));
    selection.setTable(&table);
}

bool TfmPictureCard::hasChanges() const
{
    // A record still in edit state counts as changed, even before it is posted.
    return table.active() && (table.isEditing() || table.isModified());
}

void TfmPictureCard::editRecord()
{
    m_card.editRecord();
}

void TfmPictureCard::setField(const QString& name, const TJValue& value)
{
    // Input that arrives before a record is loaded is dropped.
    if (!table.active())
        return;
    editRecord();
    table.fieldByName(name)->setValue(value);
}

void TfmPictureCard::refreshCard()
{
    // When no record could be loaded, the widgets keep what they show.
    if (!m_card.loadRecord(mnDeleteRestore))
        return;
    mnDeleteRestore->setEnabled(m_card.rights->allowed(opEdit) && !m_card.key.isEmpty());
    // The handler runs before showRecord, so values it changes in the table reach the widgets.
    m_card.fi->doAfterRefresh(this, &table);
    m_card.updateCaption();
    updateRights();
    showRecord();
}

void TfmPictureCard::showRecord()
{
    m_showing = true;
    edName->setText(table.isEmpty() ? QString() : table.fieldByName(QStringLiteral("name"))->asString());
    edParent->lineEdit()->setText(table.isEmpty() ? QString() : table.fieldByName(QStringLiteral("parent"))->asString());
    m_showing = false;
    showPicture();
}

// Draws from the img field, not from a file, so the label shows what would be saved. The image is
// fitted to the label's current size with its proportions kept: 800x400 in a 400x360 label becomes
// 400x200. An empty table or picture clears the label.
void TfmPictureCard::showPicture()
{
    TPicture picture;
    if (!table.isEmpty())
        LoadPictureFromField(picture, *table.fieldByName(QStringLiteral("img")));
    if (picture.isEmpty())
        Image->setPixmap(QPixmap());
    else
        Image->setPixmap(QPixmap::fromImage(
            picture.image.scaled(Image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TfmPictureCard::apply(bool refresh)
{
    // The handler runs before the change test, so edits it makes to the table are saved too.
    m_card.fi->doApply(this, &table);
    // With nothing changed there is no write, no cache request and no notification; OK then merely
    // closes the card.
    if (!hasChanges())
        return;
    // hasChanges can also be true for a record that was already posted locally, so edit state is
    // restored before post.
    editRecord();
    table.post();

    m_card.fi->doBeforePost(this, &table);
    const int newId = table.applyToDB(&m_card.rights->forPost(m_card.key));
    // A positive id for a card whose key was 0 or less means that the record was just inserted.
    // The card adopts the id, so that the next save updates this record instead of inserting
    // another.
    if (newId > 0 && m_card.key.toLongLong() <= 0) {
        m_card.key = QString::number(newId);
        table.edit();
        table.fieldByName(QStringLiteral("id"))->setValue(TJValue(newId));
        table.post();
    }
    selection.recordId = m_card.key;
    // Must follow the write of the new id above, which would otherwise count as an unsaved change.
    table.resetChanges();
    m_card.updateCaption();
    m_card.fi->doAfterPost(this, &table);

    // The cached copy is an older version now: the cache fetches it anew.
    const TField* version = table.findField(QStringLiteral("img_version"));
    // The next version is the loaded one plus one: 4 gives 5, and a missing or null version counts
    // as 0 and gives 1.
    const int next = (version && !version->isNull() ? version->asInteger() : 0) + 1;
    const int id = m_card.key.toInt();
    if (RefreshCachedPicture)
        RefreshCachedPicture(id, next);
    else if (TPictureCache* cache = TCardContext::pictureCache())
        cache->getPicture(id, next);

    // An insert has changed the key, so the form is registered again under the current one.
    m_card.fi->setFormKey(this, m_card.key);
    if (refresh)
        refreshCard();
    notifyRecordChanged();
}

void TfmPictureCard::notifyRecordChanged()
{
    TCardContext::notifyRecordChanged(QStringLiteral("tbPicture"), m_card.key);
}

void TfmPictureCard::updateRights()
{
    // m_card.rights is still null while the TFormRights object is being constructed; a callback at
    // that moment disables the commands instead of dereferencing null.
    mnNewElement->setEnabled(m_card.rights && m_card.rights->allowed(opInsert));
    const bool saved = m_card.key.toLongLong() > 0;
    // Saving needs the edit right for a stored record and the insert right for a new one, whose
    // key is 0 or less.
    const bool canSave = m_card.rights && m_card.rights->allowed(saved ? opEdit : opInsert);
    mnApply->setEnabled(canSave);
    btOk->setEnabled(canSave);
    btApply->setEnabled(canSave);
    mnDeleteRestore->setEnabled(saved && canSave);
    mnDelete->setEnabled(m_card.rights && m_card.rights->allowed(opDelete));
}

void TfmPictureCard::loadPictureFile(const QString& fileName)
{
    // The size is checked before the file is read and decoded. This check and the one for an empty
    // picture come before editRecord, so a rejected file leaves the record as it was.
    CheckPictureFileSize(fileName);
    TPicture picture;
    LoadPictureFromFile(picture, fileName);
    if (picture.isEmpty())
        throw Error(TranslateFmt(QStringLiteral("Файл \"%\" не является изображением."), {fileName}));
    editRecord();
    table.fieldByName(QStringLiteral("img"))->setValue(TJValue::fromBytes(PictureToString(picture)));
    TField* name = table.fieldByName(QStringLiteral("name"));
    // A name already given is kept. The box is filled by hand here because setting the field
    // doesn't update it.
    if (name->asString().isEmpty()) {
        name->setValue(TJValue(PictureNameFromFile(fileName)));
        edName->setText(name->asString());
    }
    showPicture();
}

bool TfmPictureCard::chooseParent()
{
    const bool chosen = TfmFolderFieldDialog::execute(&table, QStringLiteral("tbPicture"), QStringLiteral("parent_id"),
                                                      QStringLiteral("parent"), Translate(QStringLiteral("Изображения")),
                                                      selection.columnExists(QStringLiteral("isDeleted")));
    // The dialog writes its choice into the table; only the displayed text is left to update.
    if (chosen)
        edParent->lineEdit()->setText(table.fieldByName(QStringLiteral("parent"))->asString());
    return chosen;
}

void TfmPictureCard::clearParent()
{
    editRecord();
    // Id and name are cleared together, or the card would show a folder that differs from the
    // stored one.
    table.fieldByName(QStringLiteral("parent_id"))->setValue(TJValue());
    table.fieldByName(QStringLiteral("parent"))->setValue(TJValue());
    edParent->lineEdit()->clear();
}

void TfmPictureCard::deleteRestoreClick(bool down)
{
    m_card.markDeleted(down);
}

void TfmPictureCard::refreshClick()
{
    m_card.refreshClick();
}

void TfmPictureCard::deleteClick()
{
    m_card.deleteClick();
}

bool TfmPictureCard::canClose()
{
    return m_card.canClose();
}

void TfmPictureCard::closeEvent(QCloseEvent* event)
{
    m_card.closeEvent(event);
}

} // namespace zx
