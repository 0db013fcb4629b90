/*
 * Lets the user pick two elements of one reference table and checks the pair before closing with
 * OK; the merge itself is left to the caller. prepare() takes the first element from the current
 * row of the card's table, and the edits' buttons choose or open an element through
 * editButtonClick(). Each element is an id paired with the name shown in its read-only edit, and
 * setElement() writes both together. The checks in btOkClick() look at the ids only, never at the
 * text.
 */
#include "framework/dialogs/fmMerge.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/controls/FolderTree.h"
#include "framework/grid/ButtonEdit.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace zx {

TfmMerge::TfmMerge(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmMerge"));
    setWindowTitle(QStringLiteral("Объединение элементов справочника"));
    lbHint = new QLabel(QStringLiteral("Ссылки на второй элемент справочника в базе данных будут заменены ссылками на "
                                       "первый элемент, после чего второй элемент будет удалён."),
                        this);
    lbHint->setWordWrap(true);
    auto edit = [this](const char* name) {
        auto* e = new TButtonEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setTextReadOnly(true);
        // The order of adding gives the buttons their numbers: 0 chooses an element, 1 opens it,
        // as editButtonClick() expects.
        e->addButton();
        e->addButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        return e;
    };
    edFirst = edit("edFirst");
    edSecond = edit("edSecond");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Первый элемент:"), edFirst);
    form->addRow(QStringLiteral("Второй элемент:"), edSecond);
    QHBoxLayout* buttons = MakeOkCancelRow(this, btOk, btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbHint);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(460, sizeHint().height());
    connect(edFirst, &TButtonEdit::buttonClicked, this,
            [this](int n) { Guarded([this, n] { editButtonClick(1, n); }); });
    connect(edSecond, &TButtonEdit::buttonClicked, this,
            [this](int n) { Guarded([this, n] { editButtonClick(2, n); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

// Starts a new pair: the first element comes from the table's current row, the second is to be
// picked by the user. With no table, an inactive one or no rows, both ids stay 0, which stands for
// "not chosen". The pointers are kept, so the interface and the table have to outlive the dialog's
// use of them.
void TfmMerge::prepare(TFmInterface* fi, TJTable* table, const QString& nameField)
{
    m_fi = fi;
    m_table = table;
    m_nameField = nameField;
    m_firstId = 0;
    m_secondId = 0;
    if (m_table && m_table->active() && !m_table->isEmpty()) {
        if (const TField* id = m_table->findField(QStringLiteral("id")))
            m_firstId = id->asLargeInt();
        if (const TField* name = m_table->findField(nameField))
            edFirst->lineEdit()->setText(name->asString());
    }
    // Tells showEvent() that the fields are already filled; preparing again there would throw away
    // elements set since.
    m_shown = true;
}

void TfmMerge::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown)
        prepare(m_fi, m_table, m_nameField);
}

QString TfmMerge::firstName() const
{
    return edFirst->lineEdit()->text();
}

QString TfmMerge::secondName() const
{
    return edSecond->lineEdit()->text();
}

void TfmMerge::setElement(int which, qint64 id, const QString& name)
{
    (which == 1 ? m_firstId : m_secondId) = id;
    (which == 1 ? edFirst : edSecond)->lineEdit()->setText(name);
}

// Finds the list form whose Card is the card's own interface. The first match in the registry
// wins; null means there is no list to choose from.
TFmInterface* TfmMerge::chooserInterface() const
{
    if (!m_fi)
        return nullptr;
    for (TFmInterface* fi : TFmInterface::registry())
        if (fi->Card == m_fi)
            return fi;
    return nullptr;
}

void TfmMerge::editButtonClick(int which, int button)
{
    // A reference to the member, so the code below works the same for either element.
    qint64& id = which == 1 ? m_firstId : m_secondId;
    TButtonEdit* ed = which == 1 ? edFirst : edSecond;
    if (button == 0) {
        TFmInterface* list = chooserInterface();
        if (!list)
            throw Error(Translate(QStringLiteral("Не удалось найти табличную форму для элементов данного типа.")));
        // Tables with an isFolder field hold folders among their rows; the condition leaves only
        // real elements to choose.
        const QString where = m_table && m_table->findField(QStringLiteral("isFolder"))
                                  ? QStringLiteral("Main.isFolder = 0")
                                  : QString();
        const QString caption = which == 1 ? QStringLiteral("Выбор первого элемента")
                                           : QStringLiteral("Выбор второго элемента");
        const QString tableName = m_table ? m_table->TableName : QString();
        // The chooser works on local copies, so cancelling it leaves the previous element as it
        // was. They start with the current id and name and reach the members only through
        // setElement().
        int chosen = int(id);
        QString name = ed->lineEdit()->text();
        const bool ok = Choose ? Choose(list, tableName, where, caption, chosen, name)
                               : ChooseModalValue(list, this, tableName, m_nameField, where, caption, chosen, name);
        if (ok)
            setElement(which, chosen, name);
        return;
    }
    // An element that is not chosen yet has id 0, and the open button then does nothing.
    if (button == 1 && id > 0) {
        if (OpenElement)
            OpenElement(id);
        else if (m_fi)
            m_fi->open({}, QString::number(id), true);
    }
}

// The ids are checked for presence before they are compared: with both still 0 the comparison
// would report equal elements instead of asking for the first one. Each throw leaves the window
// open, as accept() is reached only after all three checks.
void TfmMerge::btOkClick()
{
    if (m_firstId <= 0)
        throw Error(Translate(QStringLiteral("Выберите первый элемент.")));
    if (m_secondId <= 0)
        throw Error(Translate(QStringLiteral("Выберите второй элемент.")));
    if (m_firstId == m_secondId)
        throw Error(Translate(QStringLiteral("Второй элемент совпадает с первым элементом.")));
    accept();
}

} // namespace zx
