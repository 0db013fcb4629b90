/*
 * The frame keeps the money page of a service card: a header of edits, three in-memory grids and a
 * list of cash income orders. The card's own table holds the values; the grids are filled from it
 * by refreshMoney, and a posted row goes back to it through writeBack. Changes that other values
 * depend on restart a short timer, which fills the page again. prepare comes first; the money
 * grids stay as they are until afterRefresh marks the data loaded. While a table's controls are
 * disabled its handlers do nothing, so a fill is not taken for typing.
 */
#include "service/frDocServiceCash.h"

#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/GuiCommon.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "fleet/FleetServices.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frTable.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "service/DocVMServiceInterfaces.h"
#include "service/ServiceCarryOver.h"
#include "service/ServiceHeaderRules.h"
#include "service/ServiceLineRules.h"
#include "service/ServiceQuerySource.h"
#include "service/ServiceServices.h"
#include "service/fmDocServiceCashRest.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QStyle>
#include <QStyleOptionButton>
#include <QPalette>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zx {

namespace {

// The setting holds the index of the open tab, so it depends on the order in which the constructor
// adds the tabs.
const QString kCashFrameTabSetting = QStringLiteral("money_frame_pagecontrol_page");

// The id is also the stem of the header's field names: "cash_in" reads "cash_in_new",
// "cash_in_old" and, for the amount, plain "cash_in". A new counter needs those fields in the
// card's table, otherwise its cells stay empty.
struct TCashFrameCounter {
    const char* id;
    const char* caption;
    const char* group;
    bool everyProtocol; // protocol-1 machines report only these
};

// Rows are appended in this order, while the number before the group's name decides where the
// group stands. So "overpay" can come last here and still be shown under group 1. The number is
// cut off when the group row is drawn.
const TCashFrameCounter kCashFrameCounters[] = {
    {"cash_in", "Поступление наличности", "1: Наличность", false},
    {"safe", "Поступление в сейф", "1: Наличность", false},
    {"banknote", "Сумма принятых банкнот", "1: Наличность", false},
    {"coin", "Сумма монет, поступивших в монетоприёмник", "2: Монетоприёмник", false},
    {"cash_out", "Выдача наличности", "2: Монетоприёмник", false},
    {"loaded_change", "Загрузка сдачи", "2: Монетоприёмник", false},
    {"extracted_coins", "Извлечено монет", "2: Монетоприёмник", false},
    {"changegiver", "Сумма в монетоприёмнике", "2: Монетоприёмник", false},
    {"recycler_in", "Сумма банкнот, поступивших в ресайклер", "5: Ресайклер", false},
    {"recycler_out", "Сумма банкнот, выданных ресайклером", "5: Ресайклер", false},
    {"loaded_bills", "Загружено банкнот", "5: Ресайклер", false},
    {"extracted_bills", "Извлечено банкнот", "5: Ресайклер", false},
    {"server_credit", "Удалённо начисленный кредит", "6: Прочее", false},
    {"unrecognized_bills", "Количество нераспознанных купюр", "6: Прочее", false},
    {"recognized_bills", "Количество распознанных купюр", "6: Прочее", false},
    {"unrecognized_coins", "Количество нераспознанных монет", "6: Прочее", false},
    {"recognized_coins", "Количество распознанных монет", "6: Прочее", false},
    {"card_in", "Поступление на карты", "3: Карты", true},
    {"card_out", "Списание с карт", "3: Карты", true},
    {"card2_in", "Поступление на карты", "4: Карты 2", true},
    {"card2_out", "Списание с карт", "4: Карты 2", true},
    {"overpay", "Переплата", "1: Наличность", true},
};

// The first word completes the header's field names "beg_amount_", "posting_" and "collected_";
// for the stacker these give "beg_amount_stacker", "posting_stacker" and "collected_stacker".
const std::pair<const char*, const char*> kCashFrameStorages[] = {
    {"changegiver", "Монетоприёмник"}, {"stacker", "Стекер"}, {"safe", "Сейф"}, {"recycler", "Ресайклер"}};

// One table entry makes a label, an edit and, where button is not null, a "..." button. The text
// in button is only tested for being there: headerButtonClick decides by the field's name what to
// open.
struct TCashFrameEdit {
    const char* label;
    const char* field;
    bool editable;
    const char* button; // what the button opens; null without one
};

// The field name is the key in edits and editButtons and part of the widgets' object names, so it
// must be unique here. The order is the order on the panel, three to a row.
const TCashFrameEdit kCashFrameEdits[] = {
    {"Предыдущее:", "prev_docVMService_descr", false, "prev"},
    {"Следующее:", "next_docVMService_descr", false, "next"},
    {"Бланк:", "docOperatorForm", false, "form"},
    {"Аудит:", "audit_descr", false, "audit"},
    {"Доставлено:", "audit_delivery_dt", false, nullptr},
    {"Валюта:", "new_currency", false, "currency"},
    {"Курс:", "new_currencyRate", false, nullptr},
    {"Возврат по жалобам:", "complaint_amount", true, nullptr},
    {"Дес. точка:", "decimalPointPosition", true, nullptr},
    {"Тип цен оприходования:", "posting_priceType", false, "priceType"},
    {"Стоимость жетона:", "token_price", true, nullptr},
    {"Загрузка сдачи:", "loaded_change", true, nullptr},
};

// A missing table, a missing field and an empty field all give a null value. Callers can therefore
// ask for a field that the card's table may lack without testing for it first.
TJValue cashFrameGet(const TDataSet* t, const QString& name)
{
    const TField* f = t ? t->findField(name) : nullptr;
    return f ? f->value() : TJValue();
}

// Null counts as 0, and fractions are rounded half away from zero, so 2.6 gives 3. Flags and keys
// are read through this, which is why callers treat an id below 1 as "none".
qint64 cashFrameInt(const TDataSet* t, const char* name)
{
    const TJValue v = cashFrameGet(t, QLatin1String(name));
    return v.isNull() ? 0 : qint64(std::llround(v.toDouble()));
}

// Green marks money coming in, red marks money going out, and every id in neither list is pale
// yellow. "safe" is green, "cash_out" red, and "changegiver", which is a rest, yellow.
QColor cashFrameCounterColour(const QString& id)
{
    static const QStringList in{QStringLiteral("card_in"),     QStringLiteral("card2_in"),     QStringLiteral("cash_in"),
                                QStringLiteral("safe"),        QStringLiteral("coin"),         QStringLiteral("banknote"),
                                QStringLiteral("loaded_change"), QStringLiteral("recycler_in"), QStringLiteral("loaded_bills")};
    static const QStringList out{QStringLiteral("cash_out"), QStringLiteral("extracted_coins"),
                                 QStringLiteral("recycler_out"), QStringLiteral("extracted_bills")};
    if (in.contains(id))
        return QColor(221, 255, 221);
    if (out.contains(id))
        return QColor(255, 221, 221);
    return QColor(255, 255, 221);
}

// Looks the interface up by its object name in the registry and returns null when it is not
// registered. Callers use that to disable a button or to refuse the choice.
TFmInterface* cashFrameInterface(const QString& name)
{
    for (TFmInterface* fi : TFmInterface::registry())
        if (fi && fi->objectName() == name)
            return fi;
    return nullptr;
}

// The grids head their columns with the fields' labels.
void cashFrameLabelFields(const GridLayoutModel& layout, TDataSet& table)
{
    for (int i = 0; i < layout.columnCount(); ++i)
        if (TField* f = table.findField(layout.column(i).fieldName))
            f->setDisplayLabel(layout.column(i).caption);
}

// A table is refilled with its redrawing off and its cursor kept on the row
// of the same id.
class TCashFrameRefill {
public:
    // Lifts the read-only marks, switches the controls off and reopens the table, remembering the
    // current id first. Disabled controls do more than stop redrawing: the tables' OnFieldChange
    // and AfterPost handlers test them, so the rows appended by a fill are not written back to the
    // header.
    explicit TCashFrameRefill(TDataSet& t) : m_t(t)
    {
        // Read-only keeps the user out, not the page filling it.
        for (int i = 0; i < m_t.fieldCount(); ++i)
            if (TField* f = m_t.field(i); f->readOnly()) {
                // Only the fields that were read-only are noted, so the destructor gives back
                // exactly the state found here, including the state refreshMoney has just set for
                // "collected".
                m_readOnly << f;
                f->setReadOnly(false);
            }
        m_t.disableControls();
        if (m_t.active() && !m_t.isEmpty())
            m_id = cashFrameGet(&m_t, QStringLiteral("id"));
        if (m_t.active())
            m_t.close();
        m_t.open();
    }
    // Ends the fill: drops a row left unposted, puts the cursor back, restores the read-only marks
    // and switches the controls on last, so the grid draws the finished table once.
    ~TCashFrameRefill()
    {
        // An exception leaving a destructor would end the program, and it would also skip the two
        // restoring steps below. A cursor that can't be placed is the lesser loss.
        try {
            if (m_t.isEditing())
                m_t.cancel();
            // The old row may be gone, for example a counter that the machine's protocol does not
            // report. The first row is taken then, as it is when the table was empty before.
            if (m_id.isNull() || !m_t.locate(QStringLiteral("id"), m_id))
                m_t.first();
        } catch (const std::exception&) {
        }
        for (TField* f : m_readOnly)
            f->setReadOnly(true);
        m_t.enableControls();
    }
    // A copy would restore the fields and enable the controls a second time, so the disabling
    // would no longer be matched one to one.
    TCashFrameRefill(const TCashFrameRefill&) = delete;
    TCashFrameRefill& operator=(const TCashFrameRefill&) = delete;

private:
    TDataSet& m_t;
    TJValue m_id;
    QList<TField*> m_readOnly;
};

// The button column of a reckoned value: no editor can open on it, so the
// cell carries its button itself, drawn at its right edge, and a click there
// is reported as the button's.
class TCashFrameRestDelegate : public TButtonDelegate {
public:
    using TButtonDelegate::TButtonDelegate;

    // Painting and hit testing share this rectangle, so the button reacts exactly where it is
    // drawn. For a cell 100 wide and 20 high starting at x = 0, the width is min(22, 100) = 22 and
    // the button covers x = 78 to 99. In a cell narrower than that the button takes the whole
    // width.
    static QRect buttonRect(const QRect& cell)
    {
        const int w = std::min(cell.height() + 2, cell.width());
        return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
    }

    // The base class draws the value in a cell shortened by the button's width, so a right-aligned
    // number ends beside the button and not under it. The button is then painted over the rest
    // with the view's own style.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem text(option);
        const QRect button = buttonRect(option.rect);
        text.rect.setRight(button.left() - 1);
        TButtonDelegate::paint(painter, text, index);
        QStyleOptionButton face;
        face.rect = button;
        face.text = QStringLiteral("...");
        face.state = QStyle::State_Enabled | QStyle::State_Raised;
        if (m_pressed.isValid() && m_pressed == index)
            face.state = QStyle::State_Enabled | QStyle::State_Sunken;
        // The option may carry no widget; the application's style serves then.
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &face, painter, widget);
    }

    // A click counts only when press and release both hit the button of the same cell. A double
    // click arrives as press, release, double click, release: the first release reports the click
    // and clears m_pressed, so the last one reports nothing and the dialog opens once.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
            || type == QEvent::MouseButtonDblClick) {
            // The cast holds because the three event types tested above are delivered as mouse
            // events.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool onButton =
                mouse->button() == Qt::LeftButton && buttonRect(option.rect).contains(mouse->position().toPoint());
            // A press elsewhere in the column clears the mark, so dragging onto a button and
            // letting go there does not count as a click.
            if (type == QEvent::MouseButtonPress)
                m_pressed = onButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
            // The press goes on to the view too, which makes the row current.
            if (onButton && type != QEvent::MouseButtonPress) {
                if (type == QEvent::MouseButtonRelease && m_pressed == index) {
                    // Cleared before the signal, since its receiver may open a modal dialog and
                    // the view can repaint or get further mouse events meanwhile.
                    m_pressed = QPersistentModelIndex();
                    emit buttonClicked(index, 0);
                }
                return true;
            }
        }
        return TButtonDelegate::editorEvent(event, model, option, index);
    }

private:
    // Persistent, because the model can change between press and release; if the row goes away the
    // index becomes invalid and no longer matches.
    QPersistentModelIndex m_pressed;
};


} // namespace

// Builds the panel and the grids first and then lays them into tabs. The tab order has a meaning
// elsewhere: copyTable takes index 0 for the storages, and the settings keep the index. No card
// data is read here; that begins with prepare and afterRefresh.
TfrDocServiceCash::TfrDocServiceCash(QWidget* parent) : TInternalFrame(parent)
{
    setObjectName(QStringLiteral("frDocServiceCash"));
    tmRefresh = new QTimer(this);
    tmRefresh->setObjectName(QStringLiteral("tmRefresh"));
    // Starting a running timer starts its wait again, so several changes made in quick succession
    // lead to one refill. The delay also lets the handler that made the change return before the
    // tables are closed and reopened.
    tmRefresh->setSingleShot(true);
    tmRefresh->setInterval(10);
    connect(tmRefresh, &QTimer::timeout, this, [this] { Guarded([this] { refreshMoney(); }); });

    auto* headerPanel = new QWidget(this);
    headerPanel->setObjectName(QStringLiteral("pnHeader"));
    buildHeader(headerPanel);
    buildTables();

    pcMoney = new QTabWidget(this);
    pcMoney->setObjectName(QStringLiteral("pcMoney"));

    auto* restsTab = new QWidget(pcMoney);
    auto* restsLayout = new QVBoxLayout(restsTab);
    restsLayout->setContentsMargins(0, 0, 0, 0);
    restsLayout->addWidget(grStorages);
    pcMoney->addTab(restsTab, Translate(QStringLiteral("Остатки ДС")));
    pcMoney->addTab(grCounters, Translate(QStringLiteral("Счетчики ДС")));
    auto* coinsTab = new QWidget(pcMoney);
    auto* coinsLayout = new QVBoxLayout(coinsTab);
    coinsLayout->setContentsMargins(0, 0, 0, 0);
    coinsLayout->addWidget(grCoins, 1);
    pnChangeGiverFact = new QLabel(coinsTab);
    pnChangeGiverFact->setObjectName(QStringLiteral("pnChangeGiverFact"));
    coinsLayout->addWidget(pnChangeGiverFact);
    pcMoney->addTab(coinsTab, Translate(QStringLiteral("Остаток в монетоприёмнике")));
    pcMoney->addTab(frCashIncome, Translate(QStringLiteral("ПКО")));
    // Connected after the tabs are added, so building the page doesn't set it off. Leaving a tab
    // posts a row still being edited in the counters or storages, and the header then has its
    // values.
    connect(pcMoney, &QTabWidget::currentChanged, this, [this](int) { Guarded([this] { postPending(); }); });

    mnCopyTable = new QAction(Translate(QStringLiteral("Копировать таблицу")), this);
    mnCopyTable->setObjectName(QStringLiteral("mnCopyTable"));
    connect(mnCopyTable, &QAction::triggered, this, [this] { Guarded([this] { copyTable(); }); });
    // Only these two grids offer the copy, which is why copyTable needs to tell apart no more than
    // two.
    for (GridView* g : {grStorages, grCounters}) {
        g->setContextMenuPolicy(Qt::ActionsContextMenu);
        g->addAction(mnCopyTable);
    }

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    main->addWidget(headerPanel);
    main->addWidget(pcMoney, 1);
}

// Member tables are destroyed before the base widget deletes its children, so the grids can't be
// left to it. The header's table belongs to the card and may live on, so the frame signs off as
// its observer. The handlers capture this frame and are cleared so that nothing the tables do
// while they are destroyed calls back into it.
TfrDocServiceCash::~TfrDocServiceCash()
{
    tmRefresh->stop();
    // The grids watch the member tables and layouts: they go first.
    delete pcMoney;
    pcMoney = nullptr;
    if (m_observed)
        m_observed->removeObserver(this);
    tbCounters.OnFieldChange = nullptr;
    tbStorages.OnFieldChange = nullptr;
    tbCoins.OnFieldChange = nullptr;
    tbCounters.AfterPost = nullptr;
    tbStorages.AfterPost = nullptr;
    tbCoins.AfterPost = nullptr;
}

// Creates the widgets from kCashFrameEdits and binds them by field name. Values are not set here;
// showHeaderValues does that whenever the header is read.
void TfrDocServiceCash::buildHeader(QWidget* panel)
{
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const TCashFrameEdit& e : kCashFrameEdits) {
        const QString field = QLatin1String(e.field);
        auto* label = new QLabel(Translate(QString::fromUtf8(e.label)), panel);
        label->setObjectName(QStringLiteral("lb_") + field);
        auto* edit = new QLineEdit(panel);
        edit->setObjectName(QStringLiteral("ed_") + field);
        edit->setReadOnly(!e.editable);
        label->setBuddy(edit);
        edits.insert(field, edit);
        auto* row = new QHBoxLayout;
        row->setSpacing(1);
        row->addWidget(edit, 1);
        if (e.button) {
            auto* button = new QToolButton(panel);
            button->setObjectName(QStringLiteral("bt_") + field);
            button->setText(QStringLiteral("..."));
            editButtons.insert(field, button);
            row->addWidget(button);
            // The field name is captured by value, because the loop's variable is gone when the
            // button is clicked.
            connect(button, &QToolButton::clicked, this,
                    [this, field] { Guarded([this, &field] { headerButtonClick(field); }); });
        }
        if (e.editable)
            connect(edit, &QLineEdit::editingFinished, this, [this, field] {
                Guarded([this, &field] { writeHeaderEdit(field); });
                // The change loaded is typed by hand on protocol-1 machines:
                // the page shows what follows once the rules have run.
                if (field == QLatin1String("loaded_change"))
                    tmRefresh->start();
            });
        if (field == QLatin1String("loaded_change"))
            lbLoadedChange = label;
        // Three pairs stand in a row, labels in columns 0, 2 and 4 and edits to their right. The
        // fifth entry, i = 4, gets row 1 and column 2, its edit column 3.
        const int column = (i % 3) * 2;
        grid->addWidget(label, i / 3, column);
        grid->addLayout(row, i / 3, column + 1);
        ++i;
    }
    auto* checks = new QHBoxLayout;
    checks->setSpacing(8);
    cbRecycler = new QCheckBox(Translate(QStringLiteral("Ресайклер")), panel);
    cbRecycler->setObjectName(QStringLiteral("cbRecycler"));
    cbCA1002 = new QCheckBox(Translate(QStringLiteral("Счетчик CA307 не содержит CA1002")), panel);
    cbCA1002->setObjectName(QStringLiteral("cbCA1002"));
    checks->addWidget(cbRecycler);
    checks->addWidget(cbCA1002);
    checks->addStretch();
    // The division rounds up to the first free row: 12 entries fill rows 0 to 3 and (12 + 2) / 3
    // gives 4. A thirteenth would fill row 4 and move the boxes to row 5.
    grid->addLayout(checks, (i + 2) / 3, 0, 1, 6);
    const auto bindCheck = [this](QCheckBox* box, const char* name) {
        // clicked is sent for the user's clicks and not for setChecked, so showing the header's
        // value does not write it back or put the card into editing.
        connect(box, &QCheckBox::clicked, this, [this, name](bool on) {
            Guarded([this, name, on] {
                TDataSet* h = header();
                if (!h || m_writing)
                    return;
                if (!h->isEditing())
                    h->edit();
                serviceLineSet(*h, name, TJValue(on ? 1 : 0));
            });
        });
    };
    bindCheck(cbRecycler, "hasRecycler");
    bindCheck(cbCA1002, "CA1002_not_in_CA307");
}

// Sets up the fields, then the handlers, then the layouts and grids over them. The tables live in
// memory and hold copies; begin, end, quantity and amount are calculated from the header when a
// row is reckoned, so they are never stored in a row by the fills.
void TfrDocServiceCash::buildTables()
{
    // ---- storages
    tbStorages.addField(QStringLiteral("id"), TFieldType::String, 20)->setVisible(false);
    tbStorages.addField(QStringLiteral("name"), TFieldType::String, 25)->setReadOnly(true);
    tbStorages.addField(QStringLiteral("begin_amount"), TFieldType::Float, 0, true);
    tbStorages.addField(QStringLiteral("posting"), TFieldType::Float);
    tbStorages.addField(QStringLiteral("collected"), TFieldType::Float);
    tbStorages.addField(QStringLiteral("end_amount"), TFieldType::Float, 0, true);
    // The beginning rest comes from the header, the rest of the sum from the row itself: 100 at
    // the start, 50 posted and 30 collected end at 120. An empty value counts as 0, so a storage
    // without any movement ends as it began.
    tbStorages.OnCalcFields = [this](TDataSet& t) {
        const QString id = cashFrameGet(&t, QStringLiteral("id")).toString();
        const TJValue begin = cashFrameGet(header(), QStringLiteral("beg_amount_") + id);
        const double b = serviceRoundRest(begin.isNull() ? 0.0 : begin.toDouble());
        t.fieldByName(QStringLiteral("begin_amount"))->setAsFloat(b);
        const TJValue posting = cashFrameGet(&t, QStringLiteral("posting"));
        const TJValue collected = cashFrameGet(&t, QStringLiteral("collected"));
        t.fieldByName(QStringLiteral("end_amount"))
            ->setAsFloat(serviceRoundRest(b + (posting.isNull() ? 0.0 : posting.toDouble())
                                          - (collected.isNull() ? 0.0 : collected.toDouble())));
    };
    // ---- counters
    tbCounters.addField(QStringLiteral("id"), TFieldType::String, 30)->setVisible(false);
    tbCounters.addField(QStringLiteral("name"), TFieldType::String, 50)->setReadOnly(true);
    tbCounters.addField(QStringLiteral("group"), TFieldType::String, 30)->setReadOnly(true);
    tbCounters.addField(QStringLiteral("new"), TFieldType::Float);
    tbCounters.addField(QStringLiteral("old"), TFieldType::Float)->setReadOnly(true);
    tbCounters.addField(QStringLiteral("value"), TFieldType::Float)->setReadOnly(true);
    // ---- coins
    tbCoins.addField(QStringLiteral("id"), TFieldType::Largeint)->setReadOnly(true);
    tbCoins.addField(QStringLiteral("price"), TFieldType::Float);
    tbCoins.addField(QStringLiteral("quantity"), TFieldType::Largeint, 0, true);
    tbCoins.addField(QStringLiteral("amount"), TFieldType::Float, 0, true);
    // The row keeps only the coin's number and price; the count is read from the header's "coin_"
    // field. With 12 coins at 5 the amount is 60. The count is rounded before it is multiplied, so
    // the amount agrees with the quantity shown.
    tbCoins.OnCalcFields = [this](TDataSet& t) {
        const TJValue id = cashFrameGet(&t, QStringLiteral("id"));
        const TJValue q = cashFrameGet(header(), QStringLiteral("coin_") + QString::number(id.toInt64()));
        TField* quantity = t.fieldByName(QStringLiteral("quantity"));
        TField* amount = t.fieldByName(QStringLiteral("amount"));
        // An unknown count stays empty and is not shown as 0, and its amount is left out of the
        // footer's sum in the same way.
        if (q.isNull()) {
            quantity->clear();
            amount->clear();
            return;
        }
        quantity->setAsInteger(qint64(std::llround(q.toDouble())));
        const TJValue price = cashFrameGet(&t, QStringLiteral("price"));
        amount->setAsFloat(std::llround(q.toDouble()) * (price.isNull() ? 0.0 : price.toDouble()));
    };
    // All three tables share the same two handlers. A change leads to a post, and the post leads
    // to writeBack; both steps are skipped while TCashFrameRefill has the controls disabled.
    for (TJTable* t : {&tbStorages, &tbCounters, &tbCoins}) {
        t->open();
        // A value typed in a grid goes into the header as soon as the cell is
        // left, not when the row is.
        t->OnFieldChange = [this, t](TField&) {
            if (t->controlsDisabled() || m_writing)
                return;
            // The post waits for the next turn of the event loop, so the change of the field is
            // finished before its row is posted. By then another path, such as postPending, may
            // have posted it, hence the second test. With the frame as context the call is dropped
            // if the frame is destroyed first.
            QTimer::singleShot(0, this, [t] {
                Guarded([t] {
                    if (t->isEditing())
                        t->post();
                });
            });
        };
        t->AfterPost = [this](TDataSet& posted) {
            if (!posted.controlsDisabled() && !m_writing)
                writeBack(posted);
        };
    }

    // The unique_ptr member keeps the model; the grid and the rest of this method work with the
    // plain pointer. Footers are on unless the caller turns them off, as the counters do.
    const auto layout = [](std::unique_ptr<GridLayoutModel>& model) {
        model = std::make_unique<GridLayoutModel>();
        model->showFooter = true;
        return model.get();
    };
    // The field name links the column with its table field and forms the column's name too. It
    // returns the layout's column number, which the grouping of the counters needs.
    const auto column = [](GridLayoutModel* m, const QString& field, const QString& caption, int width,
                           bool sum = false, const QString& format = QStringLiteral("###,###,##0.##")) {
        const int c = m->addColumn(QStringLiteral("col_") + field, 0, width);
        GridLayoutModel::Column& col = m->column(c);
        col.fieldName = field;
        col.caption = Translate(caption);
        if (sum) {
            col.footerSummary = TSummaryType::Sum;
            col.footerFormat = format;
        }
        return c;
    };
    GridLayoutModel* s = layout(m_storagesLayout);
    s->addBand(QString());
    column(s, QStringLiteral("name"), QStringLiteral("Хранилище"), 140);
    column(s, QStringLiteral("begin_amount"), QStringLiteral("Начальный остаток"), 110, true);
    column(s, QStringLiteral("posting"), QStringLiteral("Оприходовано"), 110, true);
    column(s, QStringLiteral("collected"), QStringLiteral("Инкассировано"), 110, true);
    column(s, QStringLiteral("end_amount"), QStringLiteral("Конечный остаток"), 120, true);
    cashFrameLabelFields(*s, tbStorages);
    grStorages = new GridView(this);
    grStorages->setObjectName(QStringLiteral("grStorages"));
    grStorages->setSortOnHeaderClick(false);
    grStorages->setDataSet(&tbStorages);
    grStorages->setLayoutModel(s);
    grStorages->applyLayout();
    // The ending rest is reckoned, never typed: the button in its cell asks
    // for the rest found in the storage.
    auto* restButton = new TCashFrameRestDelegate(grStorages);
    restButton->addButton();
    connect(restButton, &TEditorDelegate::buttonClicked, this, [this](const QModelIndex& index, int) {
        Guarded([this, &index] {
            // The storage of the row clicked, whichever row was current.
            const int row = grStorages->dataSetRow(index);
            // No row of data lies under the index, or the table has changed since the click.
            if (row < 0 || row >= tbStorages.recordCount())
                return;
            // Grid rows count from 0 and records from 1, so row 2 is record 3. A row in editing is
            // posted before the cursor leaves it, so its values reach the header before
            // editEndRest works on the new row.
            if (tbStorages.recNo() != row + 1) {
                if (tbStorages.isEditing())
                    tbStorages.post();
                tbStorages.setRecNo(row + 1);
            }
            editEndRest();
        });
    });
    grStorages->setColumnDelegate(grStorages->columnOf(QStringLiteral("end_amount")), restButton);

    GridLayoutModel* c = layout(m_countersLayout);
    c->addBand(QString());
    const int groupColumn = column(c, QStringLiteral("group"), QStringLiteral("Группа"), 120);
    column(c, QStringLiteral("name"), QStringLiteral("Параметр"), 300);
    column(c, QStringLiteral("new"), QStringLiteral("Новый счетчик"), 110);
    column(c, QStringLiteral("old"), QStringLiteral("Старый счетчик"), 110);
    column(c, QStringLiteral("value"), QStringLiteral("Значение"), 110);
    // The counters mix amounts, counts of notes and rests, so a sum below them would mean nothing.
    c->showFooter = false;
    cashFrameLabelFields(*c, tbCounters);
    grCounters = new GridView(this);
    grCounters->setObjectName(QStringLiteral("grCounters"));
    grCounters->setSortOnHeaderClick(false);
    grCounters->setDataSet(&tbCounters);
    grCounters->setLayoutModel(c);
    grCounters->applyLayout();
    grCounters->setGroupCountShown(false);
    // groupColumn is a number in the layout, and the grid has to translate it into its model's
    // column before grouping.
    grCounters->groupByColumn(grCounters->modelColumnOf(groupColumn));

    GridLayoutModel* k = layout(m_coinsLayout);
    k->addBand(QString());
    column(k, QStringLiteral("id"), QStringLiteral("Тип монет"), 80);
    column(k, QStringLiteral("price"), QStringLiteral("Достоинство"), 100);
    column(k, QStringLiteral("quantity"), QStringLiteral("Количество"), 100, true, QStringLiteral("###"));
    column(k, QStringLiteral("amount"), QStringLiteral("Сумма"), 100, true, QStringLiteral("###.##"));
    cashFrameLabelFields(*k, tbCoins);
    grCoins = new GridView(this);
    grCoins->setObjectName(QStringLiteral("grCoins"));
    grCoins->setSortOnHeaderClick(false);
    grCoins->setDataSet(&tbCoins);
    grCoins->setLayoutModel(k);
    grCoins->applyLayout();

    // The group's number orders the groups; only its name is shown.
    grCounters->setCellDrawHook([this](const QModelIndex& index, TGridCellDrawArgs& args) {
        if (args.groupRow) {
            // From "1: Наличность" everything up to and including "1: " is cut, leaving
            // "Наличность". A caption without such a number is shown as it is. The expression is
            // static so that it is compiled once and not at each drawing.
            static const QRegularExpression numbered(QStringLiteral("\\d+: "));
            const QRegularExpressionMatch m = numbered.match(args.text);
            if (m.hasMatch())
                args.text = args.text.mid(m.capturedEnd());
            return;
        }
        // A selected cell keeps the selection's colours; the counter's colour would hide it.
        if (args.selected)
            return;
        const int row = grCounters->dataSetRow(index);
        if (row < 0 || row >= tbCounters.recordCount())
            return;
        // Reads the id straight from the record. Moving the table's cursor while painting would
        // change the current row and could post one being edited.
        const QString id = tbCounters.fieldByName(QStringLiteral("id"))->valueAt(tbCounters.recordAt(row)).toString();
        const QColor colour = cashFrameCounterColour(id);
        // The current row keeps its meaning by colour and is only darker, so a counter of incoming
        // money is still green there.
        args.background = args.focusedRow ? DarkenColor(colour) : colour;
    });
    greyHeaders();
    for (GridView* g : {grStorages, grCoins})
        g->setCellDrawHook([](const QModelIndex&, TGridCellDrawArgs& args) {
            if (args.focusedRow && !args.selected)
                args.background = DarkenColor(QColor(Qt::white));
        });

    buildCashIncome();
}

// Describes the list twice over: what is read from the database and which columns are shown. The
// names must agree, as with "payerType", which is an alias in the selection and a field of the
// grid. The connection and the condition are missing at this stage; prepare and loadCashIncome
// supply them.
void TfrDocServiceCash::buildCashIncome()
{
    selCashIncome.tableName = QStringLiteral("tbDocCashIncome");
    selCashIncome.from = cashIncomeFrom();
    selCashIncome.addCol(QStringLiteral("Main.id"));
    selCashIncome.addCol(QStringLiteral("Main.isDeleted"));
    selCashIncome.addCol(QStringLiteral("Main.isActual"));
    selCashIncome.addCol(QStringLiteral("Main.docNo"));
    selCashIncome.addCol(QStringLiteral("Main.docDate"));
    selCashIncome.addCol(QStringLiteral("Main.docDt"));
    selCashIncome.AddLJColumn(QStringLiteral("Main.firm_id tbFirm id name"), QStringLiteral("firm"));
    selCashIncome.addCol(QStringLiteral("Main.note"));
    selCashIncome.AddLJColumn(QStringLiteral("Main.cash_id tbCash id name"), QStringLiteral("cash"));
    selCashIncome.AddLJColumn(QStringLiteral("Main.cashIncomeKind_id tbCashIncomeKind id name"),
                              QStringLiteral("cashIncomeKind"));
    selCashIncome.AddLJColumn(QStringLiteral("Main.cashFlowType_id tbCashFlowType id name"),
                              QStringLiteral("cashFlowType"));
    selCashIncome.addCol(cashIncomePayerType(), QStringLiteral("payerType"));
    // Tests the payers in the same order as cashIncomePayerType, so the name and the type always
    // speak of the same payer. Without a payer both are null.
    selCashIncome.addCol(QStringLiteral("case when Main.client_id is not null then Client.name when Main.employee_id "
                                        "is not null then Employee.name when Main.bankAccount_id is not null then "
                                        "BankAccount.name end"),
                         QStringLiteral("payer"));
    selCashIncome.addCol(QStringLiteral("Main.amount"));
    selCashIncome.AddLJColumn(QStringLiteral("Main.currency_id tbCurrency id name"), QStringLiteral("currency"));
    selCashIncome.addCol(QStringLiteral("Main.currencyRate"));

    frCashIncome = new TfrTable(this);
    frCashIncome->setObjectName(QStringLiteral("frCashIncome"));
    frCashIncome->pageCaption = QStringLiteral("ПКО");
    // Bound without a connection, since the frame can be built before there is a card; prepare
    // binds it again with the card's connection.
    frCashIncome->bindSelection(&selCashIncome, nullptr);
    frCashIncome->table.TableName = selCashIncome.tableName;
    const QString sum = QStringLiteral("###,###,##0.##");
    frCashIncome->addColumn(QStringLiteral("isActual"), QStringLiteral("Проведен | Документ"), QStringLiteral("Check"));
    frCashIncome->addColumn(QStringLiteral("docNo"), QStringLiteral("№ | Документ"));
    frCashIncome->addColumn(QStringLiteral("docDate"), QStringLiteral("Дата | Документ"));
    frCashIncome->addColumn(QStringLiteral("docDt"), QStringLiteral("Дата и время | Документ"));
    frCashIncome->addColumn(QStringLiteral("firm"), QStringLiteral("Организация | Документ"));
    frCashIncome->addColumn(QStringLiteral("note"), QStringLiteral("Примечание | Документ"), QStringLiteral("Memo"));
    frCashIncome->addColumn(QStringLiteral("cash"), QStringLiteral("Касса | Документ"));
    frCashIncome->addColumn(QStringLiteral("cashIncomeKind"), QStringLiteral("Вид операции | Документ"));
    frCashIncome->addColumn(QStringLiteral("cashFlowType"), QStringLiteral("Статья ДДС | Документ"));
    frCashIncome->addColumn(QStringLiteral("payerType"), QStringLiteral("Тип | Плательщик"));
    frCashIncome->addColumn(QStringLiteral("payer"), QStringLiteral("Наименование | Плательщик"));
    frCashIncome->addColumn(QStringLiteral("amount"), QStringLiteral("Сумма | Платёж"), QString(), 1, sum);
    frCashIncome->addColumn(QStringLiteral("currency"), QStringLiteral("Валюта | Платёж"));
    frCashIncome->addColumn(QStringLiteral("currencyRate"), QStringLiteral("Курс | Платёж"));
    // The orders are made by the card's action and edited in their own cards.
    frCashIncome->setCanCopyRec(false);
    frCashIncome->setCanDelete(false);
    frCashIncome->canPasteTable = false;
    frCashIncome->setGridEditing(false);
    frCashIncome->registerRecordUpdates();
}

// Each hook holds a reference to the table, so the table must outlive the grid; the destructor
// sees to that by deleting the grids first. Calling this again sets the hooks anew for the same
// columns, which refreshMoney does after changing "collected".
void TfrDocServiceCash::greyReadOnlyHeaders(GridView* grid, TDataSet& table, const QStringList& fields)
{
    // Asked at each drawing: "Инкассировано" opens and closes with the kind
    // of the visit.
    for (const QString& name : fields)
        grid->setColumnHeaderDrawHook(name, [&table, name](TGridHeaderDrawArgs& args) {
            const TField* f = table.findField(name);
            if (f && (f->readOnly() || f->calculated()))
                args.foreground = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
        });
    // Changing a field's read-only mark does not repaint a header, so each pane's header is asked
    // to. A grid may lack a pane, and its header is null then.
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right})
        if (BandedHeaderView* header = grid->header(side))
            header->viewport()->update();
}

// Lists the columns that can be grey. "collected" is among them though it is often open, because
// the hook looks at the field's present state.
void TfrDocServiceCash::greyHeaders()
{
    greyReadOnlyHeaders(grStorages, tbStorages,
                        {QStringLiteral("begin_amount"), QStringLiteral("collected"), QStringLiteral("end_amount")});
    greyReadOnlyHeaders(grCounters, tbCounters, {QStringLiteral("old"), QStringLiteral("value")});
    greyReadOnlyHeaders(grCoins, tbCoins, {QStringLiteral("id"), QStringLiteral("quantity"), QStringLiteral("amount")});
}

// Answers from the same hook that the drawing uses: a valid foreground means the hook has greyed
// the header, an untouched one is invalid.
bool TfrDocServiceCash::headerGreyed(GridView* grid, const QString& field)
{
    return grid->headerDrawArgs(grid->columnOf(field)).foreground.isValid();
}

// Null when the frame has no card yet, when the card is gone, or when the owner is another kind of
// form. The methods that need the card test for this.
TfmCard* TfrDocServiceCash::cardForm() const
{
    return qobject_cast<TfmCard*>(card.data());
}

// This is the card's own table, not a copy, so whatever is written to it is part of the card's
// unsaved changes.
TDataSet* TfrDocServiceCash::header() const
{
    TfmCard* c = cardForm();
    return c ? &c->table : nullptr;
}

// May be called more than once: the observer is moved only when the header has changed, and the
// list is prepared a single time. The frame must be given its card and fmInterface before the
// first call, because the list takes both over here.
void TfrDocServiceCash::prepare()
{
    show();
    if (TDataSet* h = header(); h && h != m_observed) {
        if (m_observed)
            m_observed->removeObserver(this);
        h->addObserver(this);
        m_observed = h;
    }
    if (fmInterface) {
        const int tab = fmInterface->getValue(kCashFrameTabSetting, 0).toInt();
        // A stored index is used only if such a tab exists; with four tabs a stored 7 leaves the
        // present tab open.
        if (tab >= 0 && tab < pcMoney->count())
            pcMoney->setCurrentIndex(tab);
    }
    // The list lives under the card's entity interface: its events, its
    // stored layout and the card's edit and insert commands are the card's.
    if (!m_cashIncomePrepared) {
        frCashIncome->fmInterface = fmInterface;
        frCashIncome->ownerForm = card;
        frCashIncome->bindSelection(&selCashIncome, TfmCard::connection());
        frCashIncome->prepare();
        m_cashIncomePrepared = true;
    }
}

// Writes the tab that prepare reads back. The list's settings are saved only after it has been
// prepared, since before that it has neither the card's interface nor a loaded layout.
void TfrDocServiceCash::saveSettings()
{
    if (fmInterface)
        fmInterface->putValue(kCashFrameTabSetting, pcMoney->currentIndex());
    if (m_cashIncomePrepared)
        frCashIncome->saveSettings();
}

// Until afterRefresh sets m_loaded again, a refill that the timer asks for does nothing, so the
// grids are not filled from a header that is being read. The open counter editor is closed because
// its row is about to be replaced.
void TfrDocServiceCash::refreshClick()
{
    m_loaded = false;
    commitEditors(grCounters);
}

// The first half of the list's reload; loadCashIncome ends it with afterLoad.
void TfrDocServiceCash::beforeRefresh()
{
    frCashIncome->beforeLoad();
}

// m_loaded comes first, because refreshMoney returns at once without it.
void TfrDocServiceCash::afterRefresh()
{
    m_loaded = true;
    refreshMoney();
    loadCashIncome();
}

// Three steps bring typed values into the header in time: the open editors give up their text, the
// rows are posted, and AfterPost writes them back. The rows are posted directly, since the delayed
// post in OnFieldChange would run only after the save had begun. postPending leaves the coins out,
// so they are posted here.
void TfrDocServiceCash::beforeSave()
{
    for (GridView* g : {grCounters, grStorages, grCoins})
        commitEditors(g);
    postPending();
    if (tbCoins.isEditing())
        tbCoins.post();
}

void TfrDocServiceCash::beforeClose()
{
    commitEditors(grCounters);
}

// Posting runs writeBack through AfterPost, so after this the header has the counters and storages
// as typed. Tables without a row in editing are left alone.
void TfrDocServiceCash::postPending()
{
    for (TJTable* t : {&tbCounters, &tbStorages})
        if (t->isEditing())
            t->post();
}

// An editor is still open only if it has the keyboard focus, so the search starts from the focused
// widget. A grid has up to three panes, and the focus can lie in just one of them; if it is
// elsewhere nothing happens.
void TfrDocServiceCash::commitEditors(GridView* grid)
{
    QWidget* focus = QApplication::focusWidget();
    if (!grid || !focus)
        return;
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right}) {
        QAbstractItemView* view = grid->pane(side);
        if (!view || !view->viewport()->isAncestorOf(focus))
            continue;
        QWidget* editor = focus;
        // The focus may be on a part inside the editor. Climbing stops at the direct child of the
        // viewport, which is the widget the view knows as the editor.
        while (editor->parentWidget() && editor->parentWidget() != view->viewport())
            editor = editor->parentWidget();
        if (QAbstractItemDelegate* d = view->itemDelegate()) {
            // The value is handed over before the editor is closed; the other way round the typed
            // text would be lost.
            emit d->commitData(editor);
            emit d->closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
}

// Shows the header's present state on the whole page, and is the one place where all three fills
// run. Order matters: defaults go into the header before the tables read it, and the read-only
// mark of "collected" is set before the refill that lifts and restores it.
void TfrDocServiceCash::refreshMoney()
{
    TDataSet* h = header();
    if (!m_loaded || !h || !h->active())
        return;
    const qint64 kind = cashFrameInt(h, "vmServiceKind_id");
    const bool collection = kind == 3 || kind == 4;
    // A collection takes everything by default.
    if (h->isEditing() && collection && cashFrameGet(h, QStringLiteral("collected_safe")).isNull()
        && cashFrameGet(h, QStringLiteral("collected_stacker")).isNull()) {
        const TJValue safe = cashFrameGet(h, QStringLiteral("beg_amount_safe"));
        const TJValue stacker = cashFrameGet(h, QStringLiteral("beg_amount_stacker"));
        serviceLineSet(*h, "collected_safe", safe);
        serviceLineSet(*h, "collected_stacker", stacker);
    }
    // Outside a collection the column is closed to typing, and greyHeaders then shows it so.
    tbStorages.fieldByName(QStringLiteral("collected"))->setReadOnly(!collection);
    greyHeaders();
    fillCounters();
    fillStorages();
    fillCoins();
    const qint64 protocol = cashFrameInt(h, "vmProtocol_id");
    // The label and its edit go together: on other protocols the loaded change is read from the
    // counters' rows, and this edit would be a second place for it.
    lbLoadedChange->setVisible(protocol == 1);
    edits.value(QStringLiteral("loaded_change"))->setVisible(protocol == 1);
    cbCA1002->setVisible(protocol == 3 || protocol == 4);
    showHeaderValues();
    // The fills ran with the controls disabled, so the sums are reckoned again once the rows are
    // in place.
    grStorages->refreshFooters();
    grCoins->refreshFooters();
}

// A protocol-1 machine gets the five rows marked everyProtocol, any other all 22. The values are
// copied as they stand in the header, nulls included, so an unknown counter is an empty cell and
// not a 0.
void TfrDocServiceCash::fillCounters()
{
    TDataSet* h = header();
    const bool protocol1 = cashFrameInt(h, "vmProtocol_id") == 1;
    {
        // The inner block ends the refill before expandAll: the destructor has to enable the
        // controls first, or the groups would be opened before the grid has taken in the new rows.
        TCashFrameRefill refill(tbCounters);
        for (const TCashFrameCounter& c : kCashFrameCounters) {
            if (protocol1 && !c.everyProtocol)
                continue;
            const QString id = QLatin1String(c.id);
            tbCounters.append();
            tbCounters.fieldByName(QStringLiteral("id"))->setAsString(id);
            tbCounters.fieldByName(QStringLiteral("name"))->setAsString(Translate(QString::fromUtf8(c.caption)));
            tbCounters.fieldByName(QStringLiteral("group"))->setAsString(Translate(QString::fromUtf8(c.group)));
            tbCounters.fieldByName(QStringLiteral("new"))->setValue(cashFrameGet(h, id + QStringLiteral("_new")));
            tbCounters.fieldByName(QStringLiteral("old"))->setValue(cashFrameGet(h, id + QStringLiteral("_old")));
            // The change giver holds a rest, not an amount of the span.
            if (id != QLatin1String("changegiver"))
                tbCounters.fieldByName(QStringLiteral("value"))->setValue(cashFrameGet(h, id));
            tbCounters.post();
        }
    }
    // A refill lays the groups out again, closed: the few counters stay in
    // sight as they were.
    grCounters->expandAll();
}

// Stores only the names and the two amounts that can be typed; the beginning and ending rests
// follow from OnCalcFields. All four storages are listed, also those without any values.
void TfrDocServiceCash::fillStorages()
{
    TDataSet* h = header();
    TCashFrameRefill refill(tbStorages);
    for (const auto& [id, name] : kCashFrameStorages) {
        const QString s = QLatin1String(id);
        tbStorages.append();
        tbStorages.fieldByName(QStringLiteral("id"))->setAsString(s);
        tbStorages.fieldByName(QStringLiteral("name"))->setAsString(Translate(QString::fromUtf8(name)));
        tbStorages.fieldByName(QStringLiteral("posting"))->setValue(cashFrameGet(h, QStringLiteral("posting_") + s));
        tbStorages.fieldByName(QStringLiteral("collected"))->setValue(cashFrameGet(h, QStringLiteral("collected_") + s));
        tbStorages.post();
    }
}

// A coin type is listed only when the header has a count for it, so the table can hold from none
// to eight rows. The label below sets the rest actually found against the counted coins, and is
// hidden when that rest is unknown.
void TfrDocServiceCash::fillCoins()
{
    TDataSet* h = header();
    const TJValue fact = cashFrameGet(h, QStringLiteral("changegiver_new"));
    pnChangeGiverFact->setText(Translate(QStringLiteral("Фактический остаток: "))
                               + (fact.isNull() ? QString() : QLocale().toString(fact.toDouble(), 'f', 2)));
    pnChangeGiverFact->setVisible(!fact.isNull());
    TCashFrameRefill refill(tbCoins);
    for (int i = 0; i <= 7; ++i) {
        if (cashFrameGet(h, QStringLiteral("coin_%1").arg(i)).isNull())
            continue;
        tbCoins.append();
        tbCoins.fieldByName(QStringLiteral("id"))->setAsInteger(i);
        // Only the number and the price are set; OnCalcFields finds the quantity and amount by
        // that number.
        tbCoins.fieldByName(QStringLiteral("price"))->setValue(cashFrameGet(h, QStringLiteral("coin_price_%1").arg(i)));
        tbCoins.post();
    }
}

// Puts the posted row's values into the header, opening it for editing if needed. The row's id
// completes the field name: posting the row "cash_in" writes "cash_in_new", the row "safe" writes
// "posting_safe" and "collected_safe". Without an open header the typed value stays in the grid
// only.
void TfrDocServiceCash::writeBack(TDataSet& table)
{
    TDataSet* h = header();
    if (!h || !h->active())
        return;
    if (!h->isEditing())
        h->edit();
    const QString id = cashFrameGet(&table, QStringLiteral("id")).toString();
    if (&table == &tbCounters) {
        serviceLineSet(*h, (id + QStringLiteral("_new")).toLatin1().constData(),
                       cashFrameGet(&table, QStringLiteral("new")));
        // Other values of the page can follow from a new counter, so a refill is asked for. It
        // can't run here directly, because it would close the table whose post is still under way.
        tmRefresh->start();
    } else if (&table == &tbStorages) {
        // Both amounts are written whichever was typed; the untouched one returns to the field it
        // came from. No refill is needed, because the row's ending rest depends on the row and the
        // beginning rest alone.
        serviceLineSet(*h, (QStringLiteral("posting_") + id).toLatin1().constData(),
                       cashFrameGet(&table, QStringLiteral("posting")));
        serviceLineSet(*h, (QStringLiteral("collected_") + id).toLatin1().constData(),
                       cashFrameGet(&table, QStringLiteral("collected")));
    } else if (&table == &tbCoins) {
        serviceLineSet(*h, (QStringLiteral("coin_price_") + id).toLatin1().constData(),
                       cashFrameGet(&table, QStringLiteral("price")));
    }
}

// Goes from the header to the widgets only, and leaves the others alone where the text is already
// right, so the cursor in an edit does not jump for nothing.
void TfrDocServiceCash::showHeaderValues()
{
    TDataSet* h = header();
    if (!h || !h->active() || m_writing)
        return;
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        QLineEdit* edit = it.value();
        // What the user is typing is not overwritten by a refresh. An edit that merely has the
        // focus is brought up to date like the rest.
        if (edit->hasFocus() && edit->isModified())
            continue;
        const TField* f = h->findField(it.key());
        const QString text = f && !f->isNull() ? f->displayText() : QString();
        if (edit->text() != text) {
            edit->setText(text);
            // A text wider than its edit shows its beginning: the number of
            // the previous or next visit, not the tail of its state.
            edit->setCursorPosition(0);
        }
    }
    const QSignalBlocker blockRecycler(cbRecycler);
    const QSignalBlocker blockCa(cbCA1002);
    cbRecycler->setChecked(cashFrameInt(h, "hasRecycler") == 1);
    cbCA1002->setChecked(cashFrameInt(h, "CA1002_not_in_CA307") == 1);
    // An open table that is only being browsed counts too: the edits stay enabled, and
    // writeHeaderEdit starts the editing when something has been typed.
    const bool editing = h->state() != TDataSetState::Inactive;
    for (const TCashFrameEdit& e : kCashFrameEdits)
        if (e.editable)
            edits.value(QLatin1String(e.field))->setEnabled(editing);
    // The button needs both a form to open, that is an id of at least 1, and an interface
    // registered to open it.
    if (QToolButton* form = editButtons.value(QStringLiteral("docOperatorForm")))
        form->setEnabled(cashFrameInt(h, "docOperatorForm_id") >= 1 && cashFrameInterface(QStringLiteral("fiDocOperatorFormCard")));
}

// editingFinished comes on Enter and also when the focus leaves, even if nothing was typed. Only a
// modified edit is written, so walking through the fields does not put the card into editing. An
// emptied edit writes null.
void TfrDocServiceCash::writeHeaderEdit(const QString& field)
{
    TDataSet* h = header();
    QLineEdit* edit = edits.value(field);
    if (!h || !edit || !edit->isModified())
        return;
    TField* f = h->findField(field);
    if (!f)
        return;
    // Cleared before the text is read. If the number is wrong, showHeaderValues can then put the
    // old value back although the edit has the focus, and the message taking the focus away does
    // not start the same check again.
    edit->setModified(false);
    const QString text = edit->text().trimmed();
    TJValue value;
    if (!text.isEmpty()) {
        if (f->isNumeric()) {
            bool ok = false;
            // A point is accepted whatever the locale: where the comma is used, "12.5" becomes
            // "12,5" and is read as 12.5.
            const double v = QLocale().toDouble(QString(text).replace(QLatin1Char('.'), QLocale().decimalPoint()), &ok);
            if (!ok) {
                showHeaderValues();
                throw Error(Translate(QStringLiteral("Введено некорректное значение.")));
            }
            // A field without decimals gets a rounded whole number, so 12.5 is stored as 13.
            value = f->dataType() == TFieldType::Float || f->dataType() == TFieldType::Currency
                        ? TJValue(v)
                        : TJValue(qint64(std::llround(v)));
        } else {
            value = TJValue(text);
        }
    }
    if (!h->isEditing())
        h->edit();
    const QByteArray name = field.toLatin1();
    serviceLineSet(*h, name.constData(), value);
}

// Two kinds of buttons meet here: some open the card of a linked document, the others let the user
// choose a value for the header. A link that is empty opens nothing.
void TfrDocServiceCash::headerButtonClick(const QString& field)
{
    TDataSet* h = header();
    TfmCard* c = cardForm();
    if (!h || !c)
        return;
    const auto openCard = [this, h](const char* fi, const char* key) {
        const qint64 id = cashFrameInt(h, key);
        if (id >= 1)
            OpenInterfaceFrom(cardForm(), QLatin1String(fi), QString::number(id));
    };
    if (field == QLatin1String("prev_docVMService_descr"))
        openCard("fiDocVMServiceCard", "prev_docVMService_id");
    else if (field == QLatin1String("next_docVMService_descr"))
        openCard("fiDocVMServiceCard", "next_docVMService_id");
    else if (field == QLatin1String("docOperatorForm"))
        openCard("fiDocOperatorFormCard", "docOperatorForm_id");
    else if (field == QLatin1String("audit_descr"))
        openCard("fiVMAuditCard", "vmAudit_id");
    else if (field == QLatin1String("new_currency") || field == QLatin1String("posting_priceType")) {
        const bool currency = field == QLatin1String("new_currency");
        TFmInterface* templ = cashFrameInterface(currency ? QStringLiteral("fiCurrency") : QStringLiteral("fiPriceType"));
        // Tested before the header is opened for editing, so a choice that can't be offered leaves
        // the card unchanged.
        if (!templ || !fmInterface)
            throw Error(Translate(QStringLiteral("Не реализовано в этой версии")));
        if (!h->isEditing())
            h->edit();
        fmInterface->showModalDialog(h, field, Translate(currency ? QStringLiteral("Валюта") : QStringLiteral("Тип цен")),
                                     templ, QStringLiteral("id"), QStringLiteral("name"), QString(), QString(), c);
    }
}

// Works on the current row of tbStorages, so the caller has to place the cursor first. The row is
// posted before the dialog gets the table, and the dialog starts from the reckoned rest.
void TfrDocServiceCash::editEndRest()
{
    TDataSet* h = header();
    if (!h || !tbStorages.active() || tbStorages.isEmpty())
        return;
    if (tbStorages.isEditing())
        tbStorages.post();
    const QString id = cashFrameGet(&tbStorages, QStringLiteral("id")).toString();
    // The change giver reports its rest itself, so the dialog starts with its new counter and not
    // with the reckoned sum. If that counter is empty the dialog starts empty.
    const TJValue start = id == QLatin1String("changegiver") ? cashFrameGet(h, QStringLiteral("changegiver_new"))
                                                             : cashFrameGet(&tbStorages, QStringLiteral("end_amount"));
    QString text;
    if (!start.isNull())
        text = QLocale().toString(start.toDouble(), 'g', 15);
    TfmDocServiceCashRest dialog(this, tbStorages, text);
    dialog.exec();
}

// The action belongs to the storages and counters grids only, so any tab but the first means the
// counters.
void TfrDocServiceCash::copyTable()
{
    CopyGridView(pcMoney->currentIndex() == 0 ? *grStorages : *grCounters);
}

// The joins are left joins because an order names its payer in one of three fields; an inner join
// would drop the orders whose payer is of another kind. The selection's payer columns use the
// aliases given here.
QString TfrDocServiceCash::cashIncomeFrom()
{
    return QStringLiteral("tbDocCashIncome Main left join tbClient Client On Client.id = Main.client_id left join "
                          "tbEmployee Employee On Employee.id = Main.employee_id left join tbBankAccount BankAccount On "
                          "BankAccount.id = Main.bankAccount_id ");
}

// The words are translated on the client and sent as literals within the query, so the result
// holds text ready to be shown.
QString TfrDocServiceCash::cashIncomePayerType()
{
    const auto quoted = [](const char* word) {
        QString t = Translate(QString::fromUtf8(word));
        // Quotes are doubled, or a translation with an apostrophe would end the literal early:
        // "l'un" goes out as 'l''un'.
        t.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + t + QLatin1Char('\'');
    };
    return QStringLiteral("case when Main.client_id is not null then ") + quoted("Контрагент")
           + QStringLiteral(" when Main.employee_id is not null then ") + quoted("Сотрудник")
           + QStringLiteral(" when Main.bankAccount_id is not null then ") + quoted("Банковский счет")
           + QStringLiteral(" end");
}

// The base document is stored as table id and document id joined by a hyphen: table 12 and
// document 345 give '12-345'. Both parts are numbers, so they need no quoting of their own.
QString TfrDocServiceCash::cashIncomeCondition(int docTableId, qint64 docId)
{
    return QStringLiteral("Main.base_docJourn_id = '%1-%2'").arg(docTableId).arg(docId);
}

// Reads the orders based on the card's document. The condition is built at each call, because the
// card may show another document or may have got its id since the last one. The table gets its
// connection before the selection runs.
void TfrDocServiceCash::loadCashIncome()
{
    TDataSet* h = header();
    TJTransport* connection = TfmCard::connection();
    if (!h || !connection)
        return;
    TConnectionServiceQuerySource source(connection);
    selCashIncome.where = cashIncomeCondition(source.docVmServiceTableId(), cashFrameInt(h, "id"));
    frCashIncome->table.JClient = connection;
    selCashIncome.selectFromDB();
    frCashIncome->afterLoad();
}

// Compares addresses: the question is whether it is this frame's own list, not whether the table
// has the same name.
bool TfrDocServiceCash::isCashIncomeTable(const TDataSet* table) const
{
    return table && frCashIncome && table == &frCashIncome->table;
}

// 0 stands for "no order": the list is not loaded, is empty, or its current row has no id.
int TfrDocServiceCash::currentCashIncomeId() const
{
    const TJTable& t = frCashIncome->table;
    if (!t.active() || t.isEmpty())
        return 0;
    const TJValue id = cashFrameGet(&t, QStringLiteral("id"));
    return id.isNull() ? 0 : int(id.toInt64());
}

namespace {

// Finds the frame through the card's page at each call and keeps no pointer, since cards come and
// go. Null when the widget is no card or the card has no such page.
TfrDocServiceCash* cashFrameOfCard(QWidget* fm)
{
    auto* card = qobject_cast<TfmCard*>(fm);
    return card ? qobject_cast<TfrDocServiceCash*>(card->findFrameByPage(TDocVMServiceInterfaces::pageCash())) : nullptr;
}

} // namespace

// Hands the frame to the service code as functions, so that code can create it, ask for the
// current order and refresh the page without knowing the class. It has to run before a card needs
// the page. The functions capture nothing and serve every open card; for a card without the frame
// they answer false or 0, or do nothing.
void InstallDocServiceCashFrame()
{
    setDocServiceCashFrameFactory([](QWidget* parent) -> TInternalFrame* { return new TfrDocServiceCash(parent); });
    setServiceCashIncomeGrid(
        [](QWidget* fm, TDataSet* table) {
            const TfrDocServiceCash* frame = cashFrameOfCard(fm);
            return frame && frame->isCashIncomeTable(table);
        },
        [](QWidget* fm, TDataSet* table) {
            const TfrDocServiceCash* frame = cashFrameOfCard(fm);
            return frame && frame->isCashIncomeTable(table) ? frame->currentCashIncomeId() : 0;
        });
    setServiceMoneyPageRefresh([](TfmCard& card) {
        if (auto* frame = qobject_cast<TfrDocServiceCash*>(card.findFrameByPage(TDocVMServiceInterfaces::pageCash())))
            frame->refreshMoney();
    });
}

} // namespace zx
