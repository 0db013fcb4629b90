/*
 * Turns the user's choice of catalogue folders into a condition text for a goods fill. Stored id
 * text is parsed down to plain numbers, these select the folders' current names for the list, and
 * OK writes the list's ids back to the setting and builds the condition from them. Each list row
 * keeps its folder id under Qt::UserRole, and the id list, the duplicate check and editing read it
 * from there. The field expression has to be set before OK is pressed, so execute stores it before
 * the modal loop starts.
 */
#include "stock/rules/fmNomenclatureFoldersDialog.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/LogTablePanel.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/fmManager.h"
#include "framework/controls/fmFolderFieldDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

namespace {

const QString kFoldersDialogClass = QStringLiteral("TfmNomenclatureFoldersDialog");

// Gives the first registered manager, or null when none is registered; both users of it below test
// for that.
TfmManager* foldersDialogManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

} // namespace

// The outer brackets hold the "or" list together when the caller joins it with " and ". For field
// g and folders 5 and 7, In gives "(g in (GET_CHILDREN(5, ...)) or g in (GET_CHILDREN(7, ...)))";
// NotIn puts "not" before the same bracket, so goods under either folder drop out.
QString nomenclatureFoldersCondition(TNomenclatureFolderFilter filter, const QString& fieldExpression,
                                     const QList<qint64>& folderIds)
{
    if (filter == TNomenclatureFolderFilter::None || folderIds.isEmpty())
        return QString();
    QString parts;
    for (qint64 id : folderIds) {
        if (!parts.isEmpty())
            parts += QStringLiteral(" or ");
        parts += fieldExpression + QStringLiteral(" in ") + QStringLiteral("(GET_CHILDREN(") + QString::number(id)
                 + QStringLiteral(", tbNomenclature, id, parent_id, 'isFolder=1'))");
    }
    return (filter == TNomenclatureFolderFilter::In ? QStringLiteral("(") : QStringLiteral("not ("))
           + parts + QStringLiteral(")");
}

// Blanks around a number are trimmed, so "12, 7,-3,x" gives 12 and 7. Empty text splits into one
// empty part, which fails the conversion, and so does a number too large for 64 bits. Repeated ids
// are kept.
QList<qint64> parseNomenclatureFolderIds(const QString& text)
{
    QList<qint64> ids;
    for (const QString& part : text.split(u',')) {
        const QString t = part.trimmed();
        bool ok = false;
        const qint64 id = t.toLongLong(&ok);
        // toLongLong takes a sign and blanks; only plain digits may pass.
        if (ok && id > 0 && !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            ids << id;
    }
    return ids;
}

// The statement has no order clause, so the loaded rows need not come in the order the ids were
// stored.
QString nomenclatureFolderListSql(const QList<qint64>& folderIds)
{
    if (folderIds.isEmpty())
        return QString();
    QStringList ids;
    for (qint64 id : folderIds)
        ids << QString::number(id);
    return QStringLiteral("select id, name from tbNomenclature where id in (") + ids.join(u',')
           + QStringLiteral(") and isFolder = 1");
}

TfmNomenclatureFoldersDialog::TfmNomenclatureFoldersDialog(TJTransport* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(kFoldersDialogClass);
    setWindowTitle(QStringLiteral("Заполнение списка товаров"));
    resize(460, 380);
    auto* root = new QVBoxLayout(this);

    pnWarning = new QWidget(this);
    pnWarning->setObjectName(QStringLiteral("pnWarning"));
    auto* warning = new QHBoxLayout(pnWarning);
    auto* image = new QLabel(pnWarning);
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    warning->addWidget(image, 0, Qt::AlignVCenter);
    lbTop = new QLabel(QStringLiteral("Перед заполнением табличная часть документа будет очищена."), pnWarning);
    lbTop->setObjectName(QStringLiteral("lbTop"));
    lbTop->setWordWrap(true);
    warning->addWidget(lbTop, 1, Qt::AlignVCenter);
    root->addWidget(pnWarning);

    // The three radio buttons share the dialog as parent, which makes them exclusive: checking one
    // clears the others.
    edNoFilter = new QRadioButton(QStringLiteral("Отключить фильтрацию"), this);
    edNoFilter->setObjectName(QStringLiteral("edNoFilter"));
    edNoFilter->setChecked(true);
    edIn = new QRadioButton(QStringLiteral("Включать товары из указанных папок"), this);
    edIn->setObjectName(QStringLiteral("edIn"));
    edNotIn = new QRadioButton(QStringLiteral("Не включать товары из указанных папок"), this);
    edNotIn->setObjectName(QStringLiteral("edNotIn"));
    root->addWidget(edNoFilter);
    root->addWidget(edIn);
    root->addWidget(edNotIn);

    auto* listRow = new QHBoxLayout;
    edFolders = new QListWidget(this);
    edFolders->setObjectName(QStringLiteral("edFolders"));
    listRow->addWidget(edFolders, 1);
    pnButtons = new QWidget(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    auto* side = new QVBoxLayout(pnButtons);
    side->setContentsMargins(0, 0, 0, 0);
    btInsert = new QPushButton(QStringLiteral("Добавить"), pnButtons);
    btInsert->setObjectName(QStringLiteral("btInsert"));
    btEdit = new QPushButton(QStringLiteral("Изменить"), pnButtons);
    btEdit->setObjectName(QStringLiteral("btEdit"));
    btDelete = new QPushButton(QStringLiteral("Удалить"), pnButtons);
    btDelete->setObjectName(QStringLiteral("btDelete"));
    side->addWidget(btInsert);
    side->addWidget(btEdit);
    side->addWidget(btDelete);
    side->addStretch(1);
    listRow->addWidget(pnButtons);
    root->addLayout(listRow, 1);

    auto* bottom = new QWidget(this);
    bottom->setAutoFillBackground(true);
    QPalette palette = bottom->palette();
    palette.setColor(QPalette::Window, AdjustColor(palette.color(QPalette::Button), 20));
    bottom->setPalette(palette);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->addStretch(1);
    btOk = new QPushButton(QStringLiteral("OK"), bottom);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), bottom);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    root->addWidget(bottom);

    // The default choosers and setting accessors are plain function members, so they can be
    // replaced before the dialog is shown.
    chooser = [this](qint64& id, QString& name) {
        return TfmFolderFieldDialog::chooseFolder(QStringLiteral("tbNomenclature"), QStringLiteral("Номенклатура"), false,
                                                  m_connection, id, name);
    };
    // The reader and the writer must use the same class name and key, or the remembered folders
    // would not be found again.
    readIds = [] {
        TfmManager* manager = foldersDialogManager();
        return manager ? manager->getValue(QString(), kFoldersDialogClass, QStringLiteral("ids"), QString()).toString()
                       : QString();
    };
    writeIds = [](const QString& ids) {
        if (TfmManager* manager = foldersDialogManager())
            manager->putValue(QString(), kFoldersDialogClass, QStringLiteral("ids"), ids);
    };

    // execute starts this timer just before the modal loop, so the query for the folder names runs
    // inside that loop and does not hold up the opening of the window.
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, [this] { Guarded([this] { loadFolders(); }); });
    // Switching the choice toggles two buttons and so runs updateEnabled twice; that does no harm,
    // as it only derives the state from edNoFilter.
    for (QRadioButton* b : {edNoFilter, edIn, edNotIn})
        connect(b, &QRadioButton::toggled, this, [this] { updateEnabled(); });
    // The handlers raise Error for wrong input, and an exception must not pass through Qt's event
    // loop, so each click goes through Guarded.
    connect(btInsert, &QPushButton::clicked, this, [this] { Guarded([this] { btInsertClick(); }); });
    connect(btEdit, &QPushButton::clicked, this, [this] { Guarded([this] { btEditClick(); }); });
    connect(btDelete, &QPushButton::clicked, this, [this] { Guarded([this] { btDeleteClick(); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // edNoFilter was checked before its signal was connected, so the first enabled state has to be
    // set here.
    updateEnabled();
}

TfmNomenclatureFoldersDialog::~TfmNomenclatureFoldersDialog() = default;

// On cancel condition keeps the caller's value; on OK it takes what btOkClick built.
bool TfmNomenclatureFoldersDialog::execute(bool showWarning, const QString& fieldExpression, QString& condition)
{
    pnWarning->setVisible(showWarning);
    m_fieldExpression = fieldExpression;
    timer->start();
    if (exec() != QDialog::Accepted)
        return false;
    condition = m_condition;
    return true;
}

// Disabling leaves the rows in the list, so switching the filter off and on again loses no folder.
void TfmNomenclatureFoldersDialog::updateEnabled()
{
    const bool on = !edNoFilter->isChecked();
    edFolders->setEnabled(on);
    btInsert->setEnabled(on);
    btEdit->setEnabled(on);
    btDelete->setEnabled(on);
}

TNomenclatureFolderFilter TfmNomenclatureFoldersDialog::filter() const
{
    if (edIn->isChecked())
        return TNomenclatureFolderFilter::In;
    if (edNotIn->isChecked())
        return TNomenclatureFolderFilter::NotIn;
    return TNomenclatureFolderFilter::None;
}

QList<qint64> TfmNomenclatureFoldersDialog::folderIds() const
{
    QList<qint64> ids;
    for (int i = 0; i < edFolders->count(); ++i)
        ids << edFolders->item(i)->data(Qt::UserRole).toLongLong();
    return ids;
}

// Creating the item with the list as parent appends it and gives the list ownership.
void TfmNomenclatureFoldersDialog::addFolder(qint64 id, const QString& name)
{
    auto* item = new QListWidgetItem(name, edFolders);
    item->setData(Qt::UserRole, id);
    edFolders->setCurrentItem(item);
}

// The list is cleared first, so loading again does not double the rows. Without usable ids or a
// connection it stays empty.
void TfmNomenclatureFoldersDialog::loadFolders()
{
    edFolders->clear();
    const QString sql = nomenclatureFolderListSql(parseNomenclatureFolderIds(readIds ? readIds() : QString()));
    if (sql.isEmpty() || !m_connection)
        return;
    TJTable folders;
    folders.setJClient(m_connection);
    folders.setSqlText(sql);
    folders.selectFromDB(30);
    // The fields are read by position and must match the order "id, name" in
    // nomenclatureFolderListSql.
    for (folders.first(); !folders.eof(); folders.next())
        addFolder(folders.field(0)->asLargeInt(), folders.field(1)->asString());
    // addFolder leaves the last row selected, so the selection goes back to the top.
    if (edFolders->count() > 0)
        edFolders->setCurrentRow(0);
}

// id and name carry the present choice into the chooser and the new one out. After false or an
// exception they may have changed, so the callers pass local copies and touch the list only on
// true.
bool TfmNomenclatureFoldersDialog::chooseFolder(int skipRow, qint64& id, QString& name)
{
    for (;;) {
        if (!chooser || !chooser(id, name))
            return false;
        // The root is not a folder to filter by; the user is told so and asked again.
        if (id <= 0) {
            ShowWarning(QStringLiteral("Выберите папку."));
            continue;
        }
        // A duplicate ends the click with an error instead of asking again. With skipRow -1 no row
        // is left out, while an edit leaves out its own row, so confirming the same folder is
        // accepted.
        for (int i = 0; i < edFolders->count(); ++i)
            if (i != skipRow && edFolders->item(i)->data(Qt::UserRole).toLongLong() == id)
                throw Error(QStringLiteral("Папка \"%1\" уже добавлена в список.").arg(name));
        return true;
    }
}

void TfmNomenclatureFoldersDialog::btInsertClick()
{
    qint64 id = 0;
    QString name;
    if (chooseFolder(-1, id, name))
        addFolder(id, name);
}

void TfmNomenclatureFoldersDialog::btEditClick()
{
    QListWidgetItem* item = edFolders->currentItem();
    if (!item)
        return;
    qint64 id = item->data(Qt::UserRole).toLongLong();
    QString name = item->text();
    if (!chooseFolder(edFolders->row(item), id, name))
        return;
    item->setText(name);
    item->setData(Qt::UserRole, id);
}

void TfmNomenclatureFoldersDialog::btDeleteClick()
{
    const int row = edFolders->currentRow();
    if (row < 0)
        return;
    // takeItem hands ownership back to the caller, so the item must be deleted here.
    delete edFolders->takeItem(row);
    // The row above is selected next: deleting row 2 selects row 1, and deleting row 0 selects the
    // new first row.
    if (edFolders->count() > 0)
        edFolders->setCurrentRow(row > 0 ? row - 1 : 0);
}

// The check comes first, so a refused OK stores nothing and leaves the dialog open. The ids are
// stored even when filtering is off, so the folders are there next time; only the condition is
// then empty.
void TfmNomenclatureFoldersDialog::btOkClick()
{
    const QList<qint64> ids = folderIds();
    if (filter() != TNomenclatureFolderFilter::None && ids.isEmpty())
        throw Error(QStringLiteral("Добавьте папку либо выберите пункт \"Отключить фильтрацию\"."));
    QStringList texts;
    for (qint64 id : ids)
        texts << QString::number(id);
    if (writeIds)
        writeIds(texts.join(u','));
    m_condition = nomenclatureFoldersCondition(filter(), m_fieldExpression, ids);
    accept();
}

} // namespace zx
