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
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace zx {

void TfmPictureCard::registerClass()
{
    TfmManager::registerFormClass(QString::fromLatin1(kFormClass), [] { return new TfmPictureCard; });
}

TfmPictureCard::TfmPictureCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmPictureCard"));
    TfmManager* manager = TFmInterface::fmManager();
    m_fi = manager->requestedInterface();
    const TOpenRequest& request = manager->request();
    m_key = request.requestKey.isEmpty() ? QStringLiteral("-1") : request.requestKey;
    m_modal = request.requestModal;
    m_values = request.requestValues;
    m_connection = TCardContext::connection();

    toolBar = new QToolBar(this);
    auto action = [this](const char* name, const QString& caption) {
        QAction* a = toolBar->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mnRefresh = action("mnRefresh", QStringLiteral("Обновить"));
    mnRefresh->setShortcut(Qt::Key_F5);
    mnNewElement = action("mnNewElement", QStringLiteral("Создать элемент"));
    mnApply = action("mnApply", QStringLiteral("Применить"));
    mnApply->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnDelete = action("mnDelete", QStringLiteral("Удалить"));
    mnDeleteRestore = action("mnDeleteRestore", QStringLiteral("Пометка об удалении"));
    mnDeleteRestore->setCheckable(true);
    toolBar->addSeparator();
    mnLoadPicture = action("mnLoadPicture", QStringLiteral("Загрузить из файла..."));
    for (QAction* a : toolBar->actions())
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    lbName = new QLabel(QStringLiteral("Наименование:"), this);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edParent = new TButtonEdit(this);
    edParent->setObjectName(QStringLiteral("edParent"));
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
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btApply = new QPushButton(QStringLiteral("Применить"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btApply->setObjectName(QStringLiteral("btApply"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btOk);
    bottom->addWidget(btCancel);
    bottom->addWidget(btApply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addLayout(top);
    layout->addWidget(Image, 1);
    layout->addLayout(bottom);
    resize(420, 460);

    table.KeyField = QStringLiteral("id");
    table.JClient = m_connection;
    Timer = new QTimer(this);
    Timer->setSingleShot(true);
    Timer->setInterval(10);

    connect(Timer, &QTimer::timeout, this, [this] {
        try {
            refreshCard();
        } catch (...) {
            // The card cannot show its record: it goes, and the error is told.
            m_closing = true;
            try {
                close();
            } catch (...) {
            }
            ShowException(std::current_exception());
        }
    });
    connect(edName, &QLineEdit::textEdited, this, [this](const QString& text) {
        Guarded([&] { setField(QStringLiteral("name"), text.isEmpty() ? TJValue() : TJValue(text)); });
    });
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
            const QString file = ChoosePictureFile ? ChoosePictureFile() : QFileDialog::getOpenFileName(this);
            if (!file.isEmpty())
                loadPictureFile(file);
        });
    });
    connect(mnNewElement, &QAction::triggered, this, [this] {
        Guarded([this] {
            if (m_fi->doMenuInsert(this, &table))
                return;
            TFmInterface* target = m_fi->CardNew ? m_fi->CardNew.data() : m_fi.data();
            QVariantList values;
            if (table.findField(QStringLiteral("parent_id")) && table.findField(QStringLiteral("parent")) &&
                table.active() && !table.isEmpty())
                values = {QStringLiteral("parent_id"), table.fieldByName(QStringLiteral("parent_id"))->value().toString(),
                          QStringLiteral("parent"), table.fieldByName(QStringLiteral("parent"))->asString()};
            target->open(values, QStringLiteral("-1"), m_modal);
        });
    });

    m_fi->loadPosition(this, m_modal);
    buildSelection();
    m_fi->doFormCreate(&selection, this);
    if (!selection.columnExists(QStringLiteral("isDeleted")))
        mnDeleteRestore->setVisible(false);
    TranslateComponent(this);
    m_rights = std::make_unique<TFormRights>(m_fi, TRightsFormKind::PictureCard, QString::fromLatin1(kFormClass),
                                             [this] { updateRights(); });
    m_rights->registerForm();
    Timer->start();
}

TfmPictureCard::~TfmPictureCard()
{
    if (m_rights)
        m_rights->unregisterForm();
}

void TfmPictureCard::buildSelection()
{
    selection.clear();
    selection.tableName = QStringLiteral("tbPicture");
    selection.from = QStringLiteral("tbPicture Main");
    selection.addCol(QStringLiteral("Main.id"), QStringLiteral("id"));
    selection.addCol(QStringLiteral("Main.isDeleted"), QStringLiteral("isDeleted"), QStringLiteral("isDeleted"));
    selection.addCol(QStringLiteral("Main.name"), QStringLiteral("name"), QStringLiteral("name"));
    selection.AddModalColumn(QStringLiteral("Main.parent_id tbPicture id name"), QStringLiteral("parent"),
                             QStringLiteral("parent_id"));
    selection.addCol(QStringLiteral("Main.img"), QStringLiteral("img"), QStringLiteral("img"));
    selection.addCol(QStringLiteral("Main.img_version"), QStringLiteral("img_version"));
    selection.setTable(&table);
}

bool TfmPictureCard::hasChanges() const
{
    return table.active() && (table.isEditing() || table.isModified());
}

void TfmPictureCard::editRecord()
{
    if (table.isEditing())
        return;
    if (table.isEmpty())
        table.append();
    else
        table.edit();
}

void TfmPictureCard::setField(const QString& name, const TJValue& value)
{
    if (!table.active())
        return;
    editRecord();
    table.fieldByName(name)->setValue(value);
}

void TfmPictureCard::refreshCard()
{
    m_fi->doBeforeRefresh(this, &table);
    selection.additionalWhere.clear();
    selection.recordId = m_key;
    if (table.active() && table.isEditing())
        table.cancel();
    selection.selectFromDB(&m_rights->forLoad());
    table.resetChanges();

    const qint64 key = m_key.toLongLong();
    if (const TField* deleted = table.findField(QStringLiteral("isDeleted")))
        mnDeleteRestore->setChecked(!table.isEmpty() && deleted->asLargeInt() > 0);
    mnDeleteRestore->setEnabled(m_rights->allowed(opEdit) && !m_key.isEmpty());

    if (key > 0 && table.isEmpty()) {
        ShowWarning(QStringLiteral("Карточка была удалена."));
        m_closing = true;
        close();
        return;
    }
    if (key <= 0) {
        table.append();
        for (const char* zero : {"isDeleted", "isFolder"})
            if (TField* f = table.findField(QString::fromLatin1(zero)); f && f->isNull())
                f->setValue(TJValue(0));
        m_fi->doAfterInsert(this, &table);
        for (qsizetype i = 0; i + 1 < m_values.size(); i += 2) {
            const QString name = m_values[i].toString();
            if (TField* f = table.findField(name))
                f->setValue(m_values[i + 1].isNull() ? TJValue() : TJValue(m_values[i + 1].toString()));
        }
    }
    m_fi->doAfterRefresh(this, &table);
    updateCaption();
    updateRights();
    showRecord();
}

void TfmPictureCard::updateCaption()
{
    const QString caption = m_key.toLongLong() > 0 ? m_fi->Caption : m_fi->CaptionNew;
    setWindowTitle(TFmInterface::expandCaption(caption, table));
    if (TfmManager::envelopeOf(this))
        TFmInterface::fmManager()->formUpdate(this);
}

void TfmPictureCard::showRecord()
{
    m_showing = true;
    edName->setText(table.isEmpty() ? QString() : table.fieldByName(QStringLiteral("name"))->asString());
    edParent->lineEdit()->setText(table.isEmpty() ? QString() : table.fieldByName(QStringLiteral("parent"))->asString());
    m_showing = false;
    showPicture();
}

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
    m_fi->doApply(this, &table);
    if (!hasChanges())
        return;
    editRecord();
    table.post();

    m_fi->doBeforePost(this, &table);
    const int newId = table.applyToDB(&m_rights->forPost(m_key));
    if (newId > 0 && m_key.toLongLong() <= 0) {
        m_key = QString::number(newId);
        table.edit();
        table.fieldByName(QStringLiteral("id"))->setValue(TJValue(newId));
        table.post();
    }
    selection.recordId = m_key;
    table.resetChanges();
    updateCaption();
    m_fi->doAfterPost(this, &table);

    // The cached copy is an older version now: the cache fetches it anew.
    const TField* version = table.findField(QStringLiteral("img_version"));
    const int next = (version && !version->isNull() ? version->asInteger() : 0) + 1;
    const int id = m_key.toInt();
    if (RefreshCachedPicture)
        RefreshCachedPicture(id, next);
    else if (TPictureCache* cache = TCardContext::pictureCache())
        cache->getPicture(id, next);

    m_fi->setFormKey(this, m_key);
    if (refresh)
        refreshCard();
    notifyRecordChanged();
}

void TfmPictureCard::notifyRecordChanged()
{
    TCardContext::notifyRecordChanged(QStringLiteral("tbPicture"), m_key);
}

void TfmPictureCard::updateRights()
{
    mnNewElement->setEnabled(m_rights && m_rights->allowed(opInsert));
    const bool saved = m_key.toLongLong() > 0;
    const bool canSave = m_rights && m_rights->allowed(saved ? opEdit : opInsert);
    mnApply->setEnabled(canSave);
    btOk->setEnabled(canSave);
    btApply->setEnabled(canSave);
    mnDeleteRestore->setEnabled(saved && canSave);
    mnDelete->setEnabled(m_rights && m_rights->allowed(opDelete));
}

void TfmPictureCard::loadPictureFile(const QString& fileName)
{
    CheckPictureFileSize(fileName);
    TPicture picture;
    LoadPictureFromFile(picture, fileName);
    if (picture.isEmpty())
        throw Error(TranslateFmt(QStringLiteral("Файл \"%\" не является изображением."), {fileName}));
    editRecord();
    table.fieldByName(QStringLiteral("img"))->setValue(TJValue::fromBytes(PictureToString(picture)));
    TField* name = table.fieldByName(QStringLiteral("name"));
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
    if (chosen)
        edParent->lineEdit()->setText(table.fieldByName(QStringLiteral("parent"))->asString());
    return chosen;
}

void TfmPictureCard::clearParent()
{
    editRecord();
    table.fieldByName(QStringLiteral("parent_id"))->setValue(TJValue());
    table.fieldByName(QStringLiteral("parent"))->setValue(TJValue());
    edParent->lineEdit()->clear();
}

void TfmPictureCard::deleteRestoreClick(bool down)
{
    editRecord();
    table.fieldByName(QStringLiteral("isDeleted"))->setValue(down ? TJValue(m_key.toLongLong()) : TJValue(0));
}

void TfmPictureCard::refreshClick()
{
    if (!hasChanges()) {
        refreshCard();
        return;
    }
    const int answer = AskYesNoCancelFmt(QStringLiteral("Сохранить изменения в карточке \"%\"?"), {windowTitle()});
    if (answer == idYes) {
        apply(true);
        refreshCard();
    } else if (answer == idNo) {
        refreshCard();
    }
}

void TfmPictureCard::deleteClick()
{
    if (m_fi->doMenuDelete(this, &table))
        return;
    if (!AskOkCancel(QStringLiteral("Карточка будет удалена.")))
        return;
    if (m_key.toLongLong() <= 0) {
        if (table.isEditing())
            table.cancel();
        table.resetChanges();
        m_closing = true;
        close();
        return;
    }
    m_fi->doBeforeDelete(this, &table);
    table.deleteFromDB(&m_rights->forDelete());
    table.resetChanges();
    try {
        notifyRecordChanged();
    } catch (...) {
        m_closing = true;
        close();
        throw;
    }
    m_closing = true;
    close();
}

bool TfmPictureCard::canClose()
{
    if (m_closing || !hasChanges())
        return true;
    const int answer = AskYesNoCancelFmt(QStringLiteral("Сохранить изменения в карточке \"%\"?"), {windowTitle()});
    if (answer == idYes)
        return Guarded([this] { apply(false); });
    if (answer == idNo) {
        if (table.isEditing())
            table.cancel();
        table.resetChanges();
        return true;
    }
    return false;
}

void TfmPictureCard::closeEvent(QCloseEvent* event)
{
    if (!canClose()) {
        event->ignore();
        return;
    }
    const TCloseAction action = m_fi ? m_fi->doFormClose(this, TCloseAction::Free) : TCloseAction::Free;
    if (action == TCloseAction::None) {
        m_closing = false;
        event->ignore();
        return;
    }
    if (action == TCloseAction::Free) {
        if (m_fi) {
            TFmInterface::fmManager()->savePosition(m_fi->objectName(), this);
            m_fi->formClosed(this);
        }
        if (m_rights)
            m_rights->unregisterForm();
        selection.setTable(nullptr);
        if (!m_modal)
            deleteLater();
    }
    event->accept();
}

} // namespace zx
