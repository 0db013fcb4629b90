/*
 * Opens the grid's editor delegates on the cells of one dataset record and checks which value each
 * writes back, which keys and clicks it answers and when it refuses to open. A table of cases
 * sends a value through creating the editor, loading it, changing it and storing it, in the order
 * a view uses. The other tests cover what that path does not: clearing by key, toggling check
 * cells, popup rows, vetoes, decimal marks, chooser buttons and drawing. Many of them call the
 * delegate without a view, so they install its event filter and call setModelData themselves.
 * Format settings are shared by the whole process, so the fixture sets a Russian locale and puts
 * the defaults back afterwards.
 */
#include "framework/grid/ButtonEdit.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/EditorDelegates.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/FormatSettings.h"
#include "core/wire/JValue.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QCalendarWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zx;

namespace {

// Without a time the result is midnight, which as a day count is a whole number.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// One record with a field of every kind the editors write, in a Russian
// locale (decimal comma).
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because the editors parse and show numbers with the decimal mark of these
        // settings; the cases below are written for a comma.
        InitFormatSettings(QLocale(QLocale::Russian, QLocale::Russia));
        ds.addField("name", TFieldType::String, 20);
        ds.addField("qty", TFieldType::Integer);
        ds.addField("price", TFieldType::Float);
        ds.addField("dt", TFieldType::Date);
        ds.addField("dtm", TFieldType::DateTime);
        ds.addField("tm", TFieldType::Time);
        ds.addField("code", TFieldType::String, 10);
        ds.addField("note", TFieldType::Memo);
        ds.addField("pic", TFieldType::Blob);
        ds.addField("ro", TFieldType::String, 10)->setReadOnly(true);
        ds.open();
        // Posting the record untouched leaves its fields Null, the starting point for tests that
        // store nothing first.
        ds.append();
        ds.post();
        model.setDataSet(&ds);
    }
    void TearDown() override
    {
        // Detaches the model while the dataset is still whole, then restores the default format
        // settings, which other tests in the process also read.
        model.setDataSet(nullptr);
        InitFormatSettings();
    }

    // The fixture has one record, so the row is fixed. The index is built anew on each call and
    // does not outlive a model change.
    QModelIndex cell(const char* field) { return model.index(0, model.columnOf(QLatin1String(field))); }

    // Puts a value into the record as it was loaded (posted, browsing).
    void store(const char* field, const QVariant& value)
    {
        // The edit is posted again at the end, so the dataset is browsing when a test begins and
        // isEditing later tells whether an editor wrote something.
        ds.edit();
        TField* f = ds.fieldByName(QLatin1String(field));
        // Null is tested before the types, since an empty variant has no type to choose a setter
        // by. Types without a branch of their own are stored as text.
        if (value.isNull())
            f->clear();
        else if (value.typeId() == QMetaType::QDateTime)
            f->setAsDateTime(value.toDateTime());
        else if (value.typeId() == QMetaType::QByteArray)
            f->setAsBytes(value.toByteArray());
        else if (value.typeId() == QMetaType::Double)
            f->setAsFloat(value.toDouble());
        else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
            f->setAsInteger(value.toLongLong());
        else
            f->setAsString(value.toString());
        ds.post();
    }

    // Opens the delegate's editor on the cell, lets `act` work it, and writes
    // it back; the cell's value afterwards.
    QVariant roundTrip(TEditorDelegate& d, const QModelIndex& index, const std::function<void(QWidget*)>& act)
    {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 20);
        // The editor is a child of the host but owned here, so it is gone before the next one
        // opens.
        std::unique_ptr<QWidget> editor(d.createEditor(&host, option, index));
        // A text no case expects, so a delegate that opens nothing fails the comparison instead of
        // passing as Null.
        if (!editor)
            return QStringLiteral("<no editor>");
        d.setEditorData(editor.get(), index);
        if (act)
            act(editor.get());
        // Writes back even when nothing was done in the editor. The "kept" cases depend on this:
        // they show that an untouched editor does not alter the stored value.
        d.setModelData(editor.get(), &model, index);
        return ItemValue(index);
    }

    TDataSet ds;
    // Starts without a dataset and gets one at the end of SetUp, so it first sees the record
    // already posted.
    DataSetModel model;
    QWidget host;
};

// Turns a moment into a day count, the form the cells return: 5 March 2026 at 18:00 is 46086.75.
QVariant days(const QDateTime& dt) { return DateTimeToDays(dt); }

void typeInto(QWidget* editor, const QString& text)
{
    // Composite editors pass their focus on to an inner line, and that is where real typing would
    // arrive, so the proxy is preferred.
    QWidget* target = editor->focusProxy() ? editor->focusProxy() : editor;
    for (QChar c : text) {
        // The key code is 0, so handlers have the character's text to go by. sendEvent delivers at
        // once and passes through installed event filters.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}

// Unlike typeInto this sends one key to exactly the given widget, with its code and modifiers, and
// does not follow a focus proxy.
void sendKey(QWidget* target, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
}

// ---- The data path of every kind --------------------------------------------------

struct PathCase {
    const char* name;
    TEditorKind kind;
    const char* field;
    QVariant stored;   // null: Null
    // Configures the delegate before an editor exists, since items, masks and ranges are needed
    // when it is created. Null leaves the delegate as made.
    std::function<void(TEditorDelegate&)> setUp;
    // Works the open editor the way a user would. Null means the editor is opened and written back
    // without a change.
    std::function<void(QWidget*)> act;
    QVariant expected; // null: Null
};

// Joins the record fixture with the case table, so each case starts from a newly built dataset and
// model.
class EditorDataPath : public EditorFixture, public ::testing::WithParamInterface<PathCase> {};

TEST_P(EditorDataPath, ValueInEditorValueOut)
{
    const PathCase& c = GetParam();
    // The value is stored before the delegate opens, so the editor has to load it from the cell.
    store(c.field, c.stored);
    std::unique_ptr<TEditorDelegate> d(CreateEditorDelegate(c.kind));
    if (c.setUp)
        c.setUp(*d);
    const QVariant out = roundTrip(*d, cell(c.field), c.act);
    if (c.expected.isNull()) {
        EXPECT_TRUE(out.isNull()) << c.name << ": " << out.toString().toStdString();
    } else if (c.expected.typeId() == QMetaType::Double) {
        // Times are fractions of a day and rarely exact in binary. A tolerance of 1e-9 days is
        // about 0.09 milliseconds.
        EXPECT_NEAR(out.toDouble(), c.expected.toDouble(), 1e-9) << c.name;
    } else {
        EXPECT_EQ(out.toString(), c.expected.toString()) << c.name;
    }
    // A look without a change leaves the record browsing; a change edits it.
    if (out == ItemValue(cell(c.field)) && c.act == nullptr)
        EXPECT_FALSE(ds.isEditing()) << c.name;
}

// Builds an action that replaces the text of the editor's line. The text is captured by value
// because the action is kept in the case table long after this call returns.
auto lineText(const QString& text)
{
    return [text](QWidget* e) {
        if (QLineEdit* line = TEditorDelegate::lineEditOf(e))
            line->setText(text);
    };
}

// Number cells accept text with extras: spaces, letters and a unit are dropped and the comma is
// the decimal mark, so "1 234,75" gives 1234.75, "12,5 р." gives 12.5 and "1x2 3" in an integer
// field gives 123. Emptied text is stored as Null. On a date-time field the date editor replaces
// the day and the time editor the time, each keeping the other half. A spin box limited to 0 to 10
// turns 15 into 10.
const PathCase kPathCases[] = {
    {"text kept", TEditorKind::Text, "name", QStringLiteral("Кофе"), nullptr, nullptr, QStringLiteral("Кофе")},
    {"text typed", TEditorKind::Text, "name", QStringLiteral("Кофе"), nullptr, lineText(QStringLiteral("Чай")),
     QStringLiteral("Чай")},
    {"text emptied is Null", TEditorKind::Text, "name", QStringLiteral("Кофе"), nullptr, lineText(QString()), {}},
    {"text Null kept", TEditorKind::Text, "name", {}, nullptr, nullptr, {}},
    {"float cleaned", TEditorKind::Text, "price", 1.5, nullptr, lineText(QStringLiteral("1 234,75")), 1234.75},
    {"float with a unit", TEditorKind::Text, "price", 1.5, nullptr, lineText(QStringLiteral("12,5 р.")), 12.5},
    {"float kept exactly", TEditorKind::Text, "price", 0.1 + 0.2, nullptr, nullptr, 0.1 + 0.2},
    {"integer cleaned", TEditorKind::Text, "qty", 5, nullptr, lineText(QStringLiteral("1x2 3")), 123.0},
    {"number emptied is Null", TEditorKind::Text, "qty", 5, nullptr, lineText(QString()), {}},

    {"date changed", TEditorKind::Date, "dt", at(2026, 3, 5), nullptr,
     [](QWidget* e) { static_cast<QDateEdit*>(e)->setDate(QDate(2026, 4, 1)); }, days(at(2026, 4, 1))},
    {"date Null kept", TEditorKind::Date, "dt", {}, nullptr, nullptr, {}},
    {"date emptied by Delete", TEditorKind::Date, "dt", at(2026, 3, 5), nullptr,
     [](QWidget* e) {
         // With the whole date selected, Delete empties the field; a date edit on its own cannot
         // hold an empty value, so this is the delegate's doing.
         static_cast<QDateEdit*>(e)->selectAll();
         sendKey(e, Qt::Key_Delete);
     },
     {}},
    {"date emptied by the calendar", TEditorKind::Date, "dt", at(2026, 3, 5), nullptr,
     [](QWidget* e) {
         // The button sits in the popup calendar and is found by its object name, not by its
         // caption, which is checked separately.
         auto* clear = static_cast<QDateEdit*>(e)->calendarWidget()->findChild<QPushButton*>(QStringLiteral("clear"));
         // An ASSERT inside a lambda leaves the lambda alone; the round trip goes on and then
         // fails on the value.
         ASSERT_TRUE(clear);
         EXPECT_EQ(clear->text(), QStringLiteral("Очистить"));
         clear->click();
     },
     {}},
    {"date of today from the calendar", TEditorKind::Date, "dt", {}, nullptr,
     [](QWidget* e) {
         // The field starts as Null, so this also shows that an empty date editor can take a date
         // through its calendar.
         auto* today = static_cast<QDateEdit*>(e)->calendarWidget()->findChild<QPushButton*>(QStringLiteral("today"));
         ASSERT_TRUE(today);
         today->click();
     },
     days(QDateTime(QDate::currentDate(), QTime(0, 0)))},
    {"date of a date-time keeps the time", TEditorKind::Date, "dtm", at(2026, 3, 5, 10, 30), nullptr,
     [](QWidget* e) { static_cast<QDateEdit*>(e)->setDate(QDate(2026, 3, 9)); }, days(at(2026, 3, 9, 10, 30))},

    {"time changed", TEditorKind::Time, "tm", QDateTime(QDate(1899, 12, 30), QTime(8, 15)), nullptr,
     [](QWidget* e) { static_cast<QTimeEdit*>(e)->setTime(QTime(9, 30)); }, 9.5 / 24},
    {"time Null kept", TEditorKind::Time, "tm", {}, nullptr, nullptr, {}},
    {"time of a date-time keeps the date", TEditorKind::Time, "dtm", at(2026, 3, 5, 10, 30), nullptr,
     [](QWidget* e) { static_cast<QTimeEdit*>(e)->setTime(QTime(18, 0)); }, days(at(2026, 3, 5, 18, 0))},

    {"lookup chosen", TEditorKind::Lookup, "qty", 2,
     [](TEditorDelegate& d) {
         // Each item pairs the stored key with the text shown for it.
         static_cast<TLookupDelegate&>(d).setItems({{1, QStringLiteral("Один")}, {2, QStringLiteral("Два")},
                                                    {3, QStringLiteral("Три")}});
     },
     [](QWidget* e) {
         auto* combo = static_cast<QComboBox*>(e);
         // The stored key 2 has to be preselected by its text before index 2, whose key is 3, is
         // chosen.
         EXPECT_EQ(combo->currentText(), QStringLiteral("Два"));
         EXPECT_EQ(combo->maxVisibleItems(), 20);
         combo->setCurrentIndex(2);
     },
     3.0},
    {"lookup without a choice keeps its key", TEditorKind::Lookup, "qty", 2,
     [](TEditorDelegate& d) { static_cast<TLookupDelegate&>(d).setItems({{2, QStringLiteral("Два")}}); },
     [](QWidget* e) {
         // Index -1 means no choice was made. The key stays, because clearing a lookup is the work
         // of the clear key and not of an empty box.
         static_cast<QComboBox*>(e)->setCurrentIndex(-1);
     },
     2.0},

    {"memo lines", TEditorKind::Memo, "note", QStringLiteral("а"), nullptr,
     [](QWidget* e) { static_cast<QPlainTextEdit*>(e)->setPlainText(QStringLiteral("строка 1\nстрока 2")); },
     QStringLiteral("строка 1\nстрока 2")},
    {"memo emptied is Null", TEditorKind::Memo, "note", QStringLiteral("а"), nullptr,
     [](QWidget* e) { static_cast<QPlainTextEdit*>(e)->clear(); }, {}},

    {"mask filled", TEditorKind::Mask, "code", {},
     [](TEditorDelegate& d) { static_cast<TMaskDelegate&>(d).setEditMask(QStringLiteral("00-00")); },
     [](QWidget* e) {
         // Typing starts over a full selection here, so the first digit must not wipe out the
         // mask. The four digits fill the blanks around the fixed dash: 1234 becomes 12-34.
         static_cast<QLineEdit*>(e)->selectAll(); // as a view opens it
         typeInto(e, QStringLiteral("1234"));
     },
     QStringLiteral("12-34")},
    {"mask left blank is Null", TEditorKind::Mask, "code", {},
     [](TEditorDelegate& d) { static_cast<TMaskDelegate&>(d).setEditMask(QStringLiteral("00-00")); }, nullptr, {}},

    {"button text typed", TEditorKind::Button, "name", QStringLiteral("x"), nullptr, lineText(QStringLiteral("y")),
     QStringLiteral("y")},

    {"pick chosen", TEditorKind::Pick, "name", QStringLiteral("Один"),
     [](TEditorDelegate& d) { static_cast<TPickDelegate&>(d).setItems({QStringLiteral("Один"), QStringLiteral("Два")}); },
     [](QWidget* e) {
         auto* combo = static_cast<QComboBox*>(e);
         EXPECT_EQ(combo->maxVisibleItems(), 20);
         // A pick list only suggests values, so its box stays editable; the next case types a text
         // that is not in a list.
         EXPECT_TRUE(combo->isEditable());
         combo->setCurrentIndex(1);
     },
     QStringLiteral("Два")},
    {"pick typed", TEditorKind::Pick, "name", QStringLiteral("Один"), nullptr,
     [](QWidget* e) { static_cast<QComboBox*>(e)->setEditText(QStringLiteral("Свой")); }, QStringLiteral("Свой")},

    {"spin integer", TEditorKind::Spin, "qty", 5, nullptr, [](QWidget* e) { static_cast<QSpinBox*>(e)->setValue(7); },
     7.0},
    {"spin limited", TEditorKind::Spin, "qty", 5,
     [](TEditorDelegate& d) { static_cast<TSpinDelegate&>(d).setRange(0, 10); },
     [](QWidget* e) { static_cast<QSpinBox*>(e)->setValue(15); }, 10.0},
    {"spin fraction", TEditorKind::Spin, "price", 1.25, nullptr,
     [](QWidget* e) { static_cast<QDoubleSpinBox*>(e)->setValue(2.5); }, 2.5},
    {"spin keeps every digit", TEditorKind::Spin, "price", 3.14159265358979, nullptr, nullptr, 3.14159265358979},
    {"spin Null kept", TEditorKind::Spin, "price", {}, nullptr, nullptr, {}},
    {"spin Null changed", TEditorKind::Spin, "qty", {}, nullptr,
     [](QWidget* e) { static_cast<QSpinBox*>(e)->setValue(4); }, 4.0},

    {"image chosen", TEditorKind::Image, "qty", 1,
     [](TEditorDelegate& d) {
         // Each item holds the stored value as text, the number of its picture and a description.
         // The description is what the box shows.
         static_cast<TImageDelegate&>(d).setItems({{QStringLiteral("1"), 0, QStringLiteral("Открыт")},
                                                   {QStringLiteral("2"), 1, QStringLiteral("Закрыт")}});
     },
     [](QWidget* e) {
         auto* combo = static_cast<QComboBox*>(e);
         EXPECT_EQ(combo->currentText(), QStringLiteral("Открыт"));
         // The second item carries the text "2", which the integer field stores as the number 2.
         combo->setCurrentIndex(1);
     },
     2.0},

    {"modal text is only chosen", TEditorKind::Modal, "name", QStringLiteral("Кофе"), nullptr,
     [](QWidget* e) {
         // The line of a chooser cannot be typed into, and opening it must not disturb the text
         // already there.
         EXPECT_TRUE(TEditorDelegate::lineEditOf(e)->isReadOnly());
         EXPECT_EQ(TEditorDelegate::lineEditOf(e)->text(), QStringLiteral("Кофе"));
     },
     QStringLiteral("Кофе")},
};

// Makes a separate test of each table row. ValuesIn copies the table while the program starts, so
// the table has to be defined above this line.
INSTANTIATE_TEST_SUITE_P(Kinds, EditorDataPath, ::testing::ValuesIn(kPathCases));

TEST_F(EditorFixture, ClearKeyInTheEditorStoresNull)
{
    store("qty", 2);
    TLookupDelegate d;
    d.setItems({{2, QStringLiteral("Два")}});
    // F8 is the clear key unless a delegate is told otherwise; the tests below press it literally.
    EXPECT_EQ(d.clearKey(), int(Qt::Key_F8));
    QSignalSpy closed(&d, &QAbstractItemDelegate::closeEditor);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(d.createEditor(&host, option, cell("qty")));
    d.setEditorData(editor.get(), cell("qty"));
    editor->installEventFilter(&d); // as a view does
    // The key is sent to the editor and caught by the delegate's filter. It stores Null itself and
    // asks for the editor to close, so no setModelData follows.
    sendKey(editor.get(), Qt::Key_F8);
    EXPECT_TRUE(ItemValue(cell("qty")).isNull());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(EditorFixture, ClearKeyInAViewStoresNull)
{
    store("qty", 2);
    TExtLookupDelegate d;
    QTableView view;
    view.setModel(&model);
    view.setItemDelegateForColumn(cell("qty").column(), &d);
    // With no editor open the key lands on the view, where the delegate would not see it without
    // being installed there.
    d.installOn(&view);
    view.setCurrentIndex(cell("qty"));
    sendKey(&view, Qt::Key_F8);
    EXPECT_TRUE(ItemValue(cell("qty")).isNull());
}

TEST_F(EditorFixture, ExtLookupChoosesARowOfItsPopupGrid)
{
    store("qty", 1);
    // Three rows and two columns: keys 10 to 12 in column 0 and the text to show in column 1.
    QStandardItemModel rows(3, 2);
    for (int r = 0; r < 3; ++r) {
        rows.setItem(r, 0, new QStandardItem(QString::number(10 + r)));
        rows.setItem(r, 1, new QStandardItem(QStringLiteral("Строка %1").arg(r)));
    }
    TExtLookupDelegate d;
    // Names the column the key is taken from and the column whose text is shown, so key 11 reads
    // as "Строка 1".
    d.setPopupModel(&rows, 0, 1);
    EXPECT_EQ(d.displayText(11, QLocale()), QStringLiteral("Строка 1"));
    QSignalSpy committed(&d, &QAbstractItemDelegate::commitData);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(d.createEditor(&host, option, cell("qty")));
    d.setEditorData(editor.get(), cell("qty"));
    auto* buttons = static_cast<TButtonEdit*>(editor.get());
    EXPECT_TRUE(buttons->lineEdit()->isReadOnly());
    buttons->clickButton(0);
    // After the button click openPopup returns the popup that is open; a null here would mean the
    // click did nothing.
    ASSERT_TRUE(d.openPopup());
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The popup grid spreads over the full usable width of the screen, however narrow the cell is.
    EXPECT_EQ(d.openPopup()->width(), screen->availableGeometry().width());
    // Choosing a row shows its text in the line and emits commitData. No view listens here, so the
    // test makes the setModelData call that a view would answer with.
    d.choosePopupRow(editor.get(), 2);
    EXPECT_EQ(committed.count(), 1);
    EXPECT_EQ(buttons->lineEdit()->text(), QStringLiteral("Строка 2"));
    d.setModelData(editor.get(), &model, cell("qty"));
    // Row 2 has key 12, and that key, not the shown text, goes into the field.
    EXPECT_EQ(ItemValue(cell("qty")).toLongLong(), 12);
}

TEST_F(EditorFixture, CheckWritesOneAndZero)
{
    TCheckDelegate d;
    QTableView view;
    view.setModel(&model);
    // A number and a text field: both store the check values as they are.
    for (const char* field : {"qty", "name"}) {
        store(field, QVariant());
        // A Null cell counts as unchecked, so the first toggle writes 1. The second writes 0 and
        // does not go back to Null.
        EXPECT_FALSE(d.isChecked(cell(field)));
        ASSERT_TRUE(d.toggle(&model, cell(field)));
        EXPECT_EQ(ItemValue(cell(field)).toString(), QStringLiteral("1")) << field;
        EXPECT_TRUE(d.isChecked(cell(field)));
        ASSERT_TRUE(d.toggle(&model, cell(field)));
        EXPECT_EQ(ItemValue(cell(field)).toString(), QStringLiteral("0")) << field;
        EXPECT_FALSE(d.isChecked(cell(field)));
    }
    // Opens no editor; a read-only field does not toggle.
    QStyleOptionViewItem option;
    // A check cell changes in place, so the delegate returns no editor for a view to open.
    EXPECT_EQ(d.createEditor(&host, option, cell("qty")), nullptr);
    EXPECT_FALSE(d.toggle(&model, cell("ro")));
}

TEST_F(EditorFixture, CheckTogglesByClickAndSpace)
{
    store("qty", 0);
    TCheckDelegate d;
    QStyleOptionViewItem option;
    // The click at 10, 10 has to fall inside this rectangle to count as a click on the cell.
    option.rect = QRect(0, 0, 50, 20);
    // The release toggles the box, so a click with its press and release changes the value once.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_TRUE(d.editorEvent(&click, &model, option, cell("qty")));
    EXPECT_EQ(ItemValue(cell("qty")).toLongLong(), 1);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Space on the cell flips the 1 written by the click back to 0; a return of true tells the
    // view that the key is used up.
    EXPECT_TRUE(d.editorEvent(&space, &model, option, cell("qty")));
    EXPECT_EQ(ItemValue(cell("qty")).toLongLong(), 0);
}

TEST_F(EditorFixture, GraphicShowsThePictureOfTheBlob)
{
    // A tiny picture of unequal sides, so a swap of width and height would show in the size check.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    // Encodes the picture into memory, which gives the blob field the bytes of a real PNG file.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    store("pic", png);
    const QImage shown = TGraphicDelegate::pictureOf(cell("pic"));
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(4, 3));
    store("pic", QVariant());
    // An empty blob yields a null image rather than an error, which the drawing code can test for.
    EXPECT_TRUE(TGraphicDelegate::pictureOf(cell("pic")).isNull());
    TGraphicDelegate d;
    QStyleOptionViewItem option;
    // A picture is shown and not edited in the cell, so there is no editor even though the field
    // is writable.
    EXPECT_EQ(d.createEditor(&host, option, cell("pic")), nullptr);
}

TEST_F(EditorFixture, ImageShowsTheValuesPictureAndDescription)
{
    store("qty", 2);
    TImageDelegate d;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    // The first icon is empty and the second is not. Value 2 maps to picture 1, so this covers an
    // item whose picture number differs from its value.
    d.setImages({QIcon(), QIcon(pixmap)});
    d.setItems({{QStringLiteral("1"), 0, QStringLiteral("Открыт")}, {QStringLiteral("2"), 1, QStringLiteral("Закрыт")}});
    QStyleOptionViewItem option;
    const TGridCellDrawArgs args = d.drawArgs(option, cell("qty"));
    EXPECT_EQ(args.text, QStringLiteral("Закрыт"));
    // Without descriptions the cell shows its picture alone, so the text has to be empty rather
    // than fall back to the number.
    d.setShowDescription(false);
    EXPECT_EQ(d.drawArgs(option, cell("qty")).text, QString());
}

// ---- The veto and the separator ---------------------------------------------------

TEST_F(EditorFixture, VetoOpensNoEditor)
{
    QStringList asked;
    // One hook is shared by several delegates. It notes each field it is asked about and refuses
    // "name" alone.
    auto hook = std::make_shared<const TEditingHook>([&asked](TEditingArgs& args) {
        asked << args.fieldName;
        args.allow = args.fieldName != QLatin1String("name");
    });
    QStyleOptionViewItem option;
    for (TEditorKind kind : {TEditorKind::Text, TEditorKind::Date, TEditorKind::Lookup, TEditorKind::Memo,
                             TEditorKind::Button, TEditorKind::Spin, TEditorKind::Modal}) {
        std::unique_ptr<TEditorDelegate> d(CreateEditorDelegate(kind));
        d->setEditingHook(hook);
        // A null editor is how a delegate tells the view that the cell is not to be opened.
        EXPECT_EQ(d->createEditor(&host, option, cell("name")), nullptr) << EditorKindName(kind).toStdString();
        // The same delegate must still open another field, which rules out a hook that blocks
        // everything once it has refused.
        std::unique_ptr<QWidget> editor(d->createEditor(&host, option, cell("qty")));
        EXPECT_NE(editor, nullptr) << EditorKindName(kind).toStdString();
    }
    EXPECT_TRUE(asked.contains(QStringLiteral("name")));
    EXPECT_TRUE(asked.contains(QStringLiteral("qty")));

    // The check kind asks too.
    store("name", QStringLiteral("0"));
    TCheckDelegate check;
    check.setEditingHook(hook);
    // Check cells have no editor to refuse, so the hook is asked on the toggle and the stored 0
    // must survive.
    EXPECT_FALSE(check.toggle(&model, cell("name")));
    EXPECT_EQ(ItemValue(cell("name")).toString(), QStringLiteral("0"));

    // A read-only field or delegate opens none either.
    TEditorDelegate plain;
    EXPECT_EQ(plain.createEditor(&host, option, cell("ro")), nullptr);
    plain.setReadOnly(true);
    EXPECT_EQ(plain.createEditor(&host, option, cell("qty")), nullptr);
}

TEST_F(EditorFixture, TypedPointAndCommaBecomeTheLocaleSeparator)
{
    // Guards the test's premise: under a locale with a decimal point the expectations below would
    // mean nothing.
    ASSERT_EQ(LocaleFormatSettings().decimalSeparator, QChar(u','));
    EXPECT_EQ(SubstituteDecimalSeparator(QStringLiteral(".")), QStringLiteral(","));
    EXPECT_EQ(SubstituteDecimalSeparator(QStringLiteral(",")), QStringLiteral(","));
    EXPECT_EQ(SubstituteDecimalSeparator(QStringLiteral("5")), QStringLiteral("5"));

    store("price", 1.0);
    QTableView view;
    view.setModel(&model);
    TEditorDelegate text;
    TSpinDelegate spin;
    // The casts give both list entries the base pointer type, which the loop's initializer list
    // needs.
    for (TEditorDelegate* d : {static_cast<TEditorDelegate*>(&text), static_cast<TEditorDelegate*>(&spin)}) {
        QStyleOptionViewItem option;
        std::unique_ptr<QWidget> editor(d->createEditor(view.viewport(), option, cell("price")));
        ASSERT_TRUE(editor);
        editor->installEventFilter(d); // as the view does
        d->setEditorData(editor.get(), cell("price"));
        // Empties whichever widget the delegate made, so that the typed characters are the whole
        // text and not an addition to the stored number.
        if (auto* line = qobject_cast<QLineEdit*>(editor.get()))
            line->clear();
        if (auto* box = qobject_cast<QAbstractSpinBox*>(editor.get()))
            box->clear();
        // The point is swapped for a comma as it is typed, so 2.5 is on screen as 2,5 and is read
        // back as two and a half.
        typeInto(editor.get(), QStringLiteral("2.5"));
        const QString shown = qobject_cast<QLineEdit*>(editor.get())
                                  ? static_cast<QLineEdit*>(editor.get())->text()
                                  : static_cast<QAbstractSpinBox*>(editor.get())->text();
        EXPECT_EQ(shown, QStringLiteral("2,5"));
        d->setModelData(editor.get(), &model, cell("price"));
        EXPECT_DOUBLE_EQ(ItemValue(cell("price")).toDouble(), 2.5);
    }

    // A text field keeps what was typed.
    std::unique_ptr<QWidget> editor(text.createEditor(view.viewport(), QStyleOptionViewItem(), cell("name")));
    // The filter is installed here too, so what keeps the point is the type of the field and not a
    // filter left out.
    editor->installEventFilter(&text);
    typeInto(editor.get(), QStringLiteral("a.b"));
    EXPECT_EQ(static_cast<QLineEdit*>(editor.get())->text(), QStringLiteral("a.b"));
}

// A Russian bookkeeper types "1 200,50"; a number from elsewhere reads
// "1200.50": a plain and a spin editor take both as the same amount.
TEST_F(EditorFixture, GroupedAndPointNumbersAreTyped)
{
    QTableView view;
    view.setModel(&model);
    TEditorDelegate text;
    TSpinDelegate spin;
    // In the first form the space groups thousands and is dropped; in the second the point turns
    // into a comma. Both have to end as 1200.5.
    for (const char* typed : {"1 200,50", "1200.50"}) {
        for (TEditorDelegate* d : {static_cast<TEditorDelegate*>(&text), static_cast<TEditorDelegate*>(&spin)}) {
            SCOPED_TRACE(std::string(typed) + (d == &spin ? " in a spin box" : " in a line"));
            // Puts the price back before each pass, so a result left over from the previous editor
            // cannot pass for a new one.
            store("price", 1.0);
            std::unique_ptr<QWidget> editor(d->createEditor(view.viewport(), QStyleOptionViewItem(), cell("price")));
            ASSERT_TRUE(editor);
            // Has to come before the typing, since the filter replaces the characters as they
            // arrive.
            editor->installEventFilter(d);
            d->setEditorData(editor.get(), cell("price"));
            if (auto* line = qobject_cast<QLineEdit*>(editor.get()))
                line->clear();
            if (auto* box = qobject_cast<QAbstractSpinBox*>(editor.get()))
                box->clear();
            typeInto(editor.get(), QString::fromUtf8(typed));
            d->setModelData(editor.get(), &model, cell("price"));
            EXPECT_DOUBLE_EQ(ItemValue(cell("price")).toDouble(), 1200.5);
        }
    }
}

// ---- Buttons and the chooser ------------------------------------------------------

TEST_F(EditorFixture, ButtonsAreReportedWithTheirNumber)
{
    TButtonDelegate d;
    // A button delegate starts with one button, so this makes two, numbered 0 and 1.
    d.addButton();
    ASSERT_EQ(d.buttonCount(), 2);
    QSignalSpy clicked(&d, &TEditorDelegate::buttonClicked);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(d.createEditor(&host, option, cell("name")));
    auto* buttons = qobject_cast<TButtonEdit*>(editor.get());
    ASSERT_TRUE(buttons);
    ASSERT_EQ(buttons->buttonCount(), 2);
    // The buttons are clicked in reverse order, so the reported number must come from the button
    // and not from a count of clicks.
    QTest::mouseClick(buttons->button(1), Qt::LeftButton);
    QTest::mouseClick(buttons->button(0), Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked[0][0].value<QModelIndex>(), cell("name"));
    EXPECT_EQ(clicked[0][1].toInt(), 1);
    EXPECT_EQ(clicked[1][1].toInt(), 0);
    // typedText carries a character that opened a chooser; a mouse click brings none.
    EXPECT_TRUE(d.typedText().isEmpty());
}

TEST_F(EditorFixture, ChooserKindsHaveTheirSecondButton)
{
    struct Case {
        TEditorKind kind;
        int buttons;
    };
    QStyleOptionViewItem option;
    // A plain modal chooser has its one button, while the folder, journal and document kinds come
    // with a second.
    for (const Case& c : {Case{TEditorKind::Modal, 1}, Case{TEditorKind::Folder, 2}, Case{TEditorKind::Journ, 2},
                          Case{TEditorKind::Doc, 2}}) {
        std::unique_ptr<TEditorDelegate> d(CreateEditorDelegate(c.kind));
        std::unique_ptr<QWidget> editor(d->createEditor(&host, option, cell("name")));
        auto* buttons = qobject_cast<TButtonEdit*>(editor.get());
        ASSERT_TRUE(buttons);
        EXPECT_EQ(buttons->buttonCount(), c.buttons) << EditorKindName(c.kind).toStdString();
        EXPECT_TRUE(buttons->lineEdit()->isReadOnly());
        QSignalSpy clicked(d.get(), &TEditorDelegate::buttonClicked);
        // Clicks the last button of the row, number 0 for a single one and 1 for a pair, to show
        // that the second button is reported as well.
        buttons->clickButton(c.buttons - 1);
        ASSERT_EQ(clicked.count(), 1);
        EXPECT_EQ(clicked[0][1].toInt(), c.buttons - 1);
    }
    TModalDelegate withCard;
    // A card gives the modal kind its second button, which the host has to ask for.
    withCard.setHasCard(true);
    std::unique_ptr<QWidget> editor(withCard.createEditor(&host, option, cell("name")));
    EXPECT_EQ(static_cast<TButtonEdit*>(editor.get())->buttonCount(), 2);
}

// A host may give a chooser row a button of its own: it follows the chooser's
// and the card's, is reported with its place, and goes when the host takes
// the buttons back to the chooser's alone.
TEST_F(EditorFixture, AButtonAddedToAChooserFollowsItsOwnAndCanBeTakenAway)
{
    QStyleOptionViewItem option;
    for (const bool hasCard : {false, true}) {
        TModalDelegate modal;
        modal.setHasCard(hasCard);
        // The place of the added button: the chooser takes 0 and a card, if there is one, takes 1.
        // The host's button is therefore 1 or 2, and the row is one longer than that number.
        const int added = hasCard ? 2 : 1;
        modal.addButton();
        {
            // Kept in an inner scope so that this editor is gone before the row of buttons changes
            // and the next one is made.
            std::unique_ptr<QWidget> editor(modal.createEditor(&host, option, cell("name")));
            auto* buttons = qobject_cast<TButtonEdit*>(editor.get());
            ASSERT_TRUE(buttons);
            ASSERT_EQ(buttons->buttonCount(), added + 1);
            QSignalSpy clicked(&modal, &TEditorDelegate::buttonClicked);
            buttons->clickButton(added);
            ASSERT_EQ(clicked.count(), 1);
            EXPECT_EQ(clicked[0][1].toInt(), added);
        }
        // A list of one icon leaves the chooser's own button. The card's is governed by its own
        // setting and stays, so the count falls back to 1 or 2.
        modal.setButtons({QIcon()});
        std::unique_ptr<QWidget> editor(modal.createEditor(&host, option, cell("name")));
        EXPECT_EQ(static_cast<TButtonEdit*>(editor.get())->buttonCount(), added);
    }
}

TEST_F(EditorFixture, AChooserThatCannotOpenIsGreyedWithItsTip)
{
    TModalDelegate modal;
    modal.setHasCard(true);
    // A tip doubles as the sign that the window cannot be opened: it greys the button and also
    // stops typed characters from opening it.
    modal.setChooserTip(QStringLiteral("Не реализовано в этой версии"));
    EXPECT_FALSE(modal.opensChooserOnTyping());
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(modal.createEditor(&host, option, cell("name")));
    auto* buttons = qobject_cast<TButtonEdit*>(editor.get());
    ASSERT_TRUE(buttons);
    ASSERT_EQ(buttons->buttonCount(), 2);
    EXPECT_FALSE(buttons->button(0)->isEnabled());
    EXPECT_EQ(buttons->button(0)->toolTip(), QStringLiteral("Не реализовано в этой версии"));
    // The chosen record's card still opens.
    EXPECT_TRUE(buttons->button(1)->isEnabled());
    QSignalSpy clicked(&modal, &TEditorDelegate::buttonClicked);
    // A click on the greyed button must report nothing, so the one recorded signal belongs to the
    // card.
    buttons->clickButton(0);
    buttons->clickButton(1);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][1].toInt(), 1);

    // Typing into the cell opens nothing either.
    QTableView view;
    view.setModel(&model);
    view.setItemDelegateForColumn(cell("name").column(), &modal);
    view.setCurrentIndex(cell("name"));
    // The letter would open an ordinary modal chooser from the view. The signal count stays at 1,
    // so the tip blocks that way in as well.
    sendKey(&view, 0, QStringLiteral("а"));
    EXPECT_EQ(clicked.count(), 1);
}

// A button row whose window comes with a later subsystem: the tip is asked
// as each editor opens, so the button lights up once the window is there.
TEST_F(EditorFixture, AButtonWhoseWindowIsMissingIsGreyedUntilItComes)
{
    TButtonDelegate d;
    d.addButton();
    bool windowThere = false;
    // An empty answer means the window is there. The flag is captured by reference, so changing it
    // later alters what the delegate hears at its next question.
    d.setButtonTip([&] { return windowThere ? QString() : QStringLiteral("Не реализовано в этой версии"); });
    QSignalSpy clicked(&d, &TEditorDelegate::buttonClicked);
    QStyleOptionViewItem option;
    {
        std::unique_ptr<QWidget> editor(d.createEditor(&host, option, cell("name")));
        auto* buttons = qobject_cast<TButtonEdit*>(editor.get());
        ASSERT_TRUE(buttons);
        EXPECT_FALSE(buttons->button(0)->isEnabled());
        EXPECT_EQ(buttons->button(0)->toolTip(), QStringLiteral("Не реализовано в этой версии"));
        // The other buttons and the text are not the missing window's.
        EXPECT_TRUE(buttons->button(1)->isEnabled());
        EXPECT_FALSE(buttons->lineEdit()->isReadOnly());
        // The click on the greyed button is swallowed, and the one on its neighbour arrives as
        // number 1.
        buttons->clickButton(0);
        buttons->clickButton(1);
        ASSERT_EQ(clicked.count(), 1);
        EXPECT_EQ(clicked[0][1].toInt(), 1);
    }
    // The editor opened before is already destroyed. A new one has to be created for the changed
    // answer to take effect.
    windowThere = true;
    std::unique_ptr<QWidget> editor(d.createEditor(&host, option, cell("name")));
    auto* buttons = qobject_cast<TButtonEdit*>(editor.get());
    ASSERT_TRUE(buttons);
    EXPECT_TRUE(buttons->button(0)->isEnabled());
    EXPECT_TRUE(buttons->button(0)->toolTip().isEmpty());
    QTest::mouseClick(buttons->button(0), Qt::LeftButton);
    // The spy has lived through both editors, so this is the card-side click from before plus the
    // new one on button 0.
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked[1][1].toInt(), 0);
}

TEST(ChooserTrigger, CharacterSet)
{
    // Samples the edges of the accepted runs, such as 0 and 9 or А and я, along with single signs.
    for (QChar c : QStringLiteral("!09<AZ^_az|~АЯаяЖж"))
        EXPECT_TRUE(IsChooserTriggerChar(c)) << QString(c).toStdString();
    // The refused signs include the neighbours of those runs, like the colon after 9 and the
    // bracket after Z. Ё and ё lie outside the Unicode run from А to я, so they are refused
    // although they are letters.
    for (QChar c : QStringLiteral(" :;[\\]`{}Ёё\t№"))
        EXPECT_FALSE(IsChooserTriggerChar(c)) << QString(c).toStdString();
}

TEST_F(EditorFixture, TypedCharacterOpensTheChooser)
{
    store("name", QStringLiteral("Кофе"));
    TModalDelegate modal;
    TEditorDelegate plain;
    QTableView view;
    view.setModel(&model);
    // Two kinds side by side: the chooser takes a typed letter as a request, while the plain cell
    // takes it as text.
    view.setItemDelegateForColumn(cell("name").column(), &modal);
    view.setItemDelegateForColumn(cell("code").column(), &plain);
    QString typed;
    QList<int> buttons;
    QObject::connect(&modal, &TEditorDelegate::buttonClicked, &modal, [&](const QModelIndex& index, int button) {
        EXPECT_EQ(index, cell("name"));
        buttons << button;
        // The character is readable just while the signal is being delivered, so the handler has
        // to copy it.
        typed = modal.typedText();
    });

    view.setCurrentIndex(cell("name"));
    // The delegate is not yet installed on the view, so typing reaches it by way of the view's own
    // handling of keys.
    sendKey(&view, 0, QStringLiteral("а"));
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0], 0);
    EXPECT_EQ(typed, QStringLiteral("а"));
    EXPECT_TRUE(modal.typedText().isEmpty()); // only while delivered
    EXPECT_EQ(ItemValue(cell("name")).toString(), QStringLiteral("Кофе")); // not typed in
    // Asking for the chooser must not start an edit, or closing it without a choice would leave
    // the record half changed.
    EXPECT_FALSE(ds.isEditing());

    // Characters outside the set and keys with Ctrl are ordinary.
    sendKey(&view, Qt::Key_Space, QStringLiteral(" "));
    sendKey(&view, Qt::Key_Colon, QStringLiteral(":"));
    sendKey(&view, Qt::Key_A, QStringLiteral("a"), Qt::ControlModifier);
    EXPECT_EQ(buttons.size(), 1);

    // Enter opens it empty only where asked.
    modal.installOn(&view);
    sendKey(&view, Qt::Key_Return);
    EXPECT_EQ(buttons.size(), 1);
    // Plain takes Enter without modifiers and leaves Ctrl+Enter alone; WithModifier below turns
    // the two around.
    modal.setEnterOpensChooser(TEditorDelegate::TEnterChooser::Plain);
    sendKey(&view, Qt::Key_Return, QString(), Qt::ControlModifier);
    EXPECT_EQ(buttons.size(), 1);
    sendKey(&view, Qt::Key_Return);
    ASSERT_EQ(buttons.size(), 2);
    // Enter brings no character, so the text copied from the letter earlier has to be replaced by
    // an empty one.
    EXPECT_TRUE(typed.isEmpty());
    modal.setEnterOpensChooser(TEditorDelegate::TEnterChooser::WithModifier);
    sendKey(&view, Qt::Key_Return);
    EXPECT_EQ(buttons.size(), 2);
    // The keypad's Enter has a key code of its own and must count the same as Return.
    sendKey(&view, Qt::Key_Enter, QString(), Qt::ControlModifier);
    EXPECT_EQ(buttons.size(), 3);

    // A plain text cell takes the character as typed text.
    view.setCurrentIndex(cell("code"));
    sendKey(&view, Qt::Key_Z, QStringLiteral("z"));
    EXPECT_EQ(buttons.size(), 3);
}

TEST_F(EditorFixture, TypedCharacterInAnOpenChooserEditor)
{
    TJournDelegate journ;
    QStringList typed;
    QObject::connect(&journ, &TEditorDelegate::buttonClicked, &journ,
            [&](const QModelIndex&, int) { typed << journ.typedText(); });
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(journ.createEditor(&host, option, cell("name")));
    // The test installs no event filter, so the editor must come from createEditor already
    // listening for typed characters.
    typeInto(editor.get(), QStringLiteral("Z"));
    EXPECT_EQ(typed, QStringList{QStringLiteral("Z")});
    // The character goes to the chooser as its starting text and must not also land in the line.
    EXPECT_TRUE(TEditorDelegate::lineEditOf(editor.get())->text().isEmpty());

    // The folder and lookup kinds take no trigger.
    EXPECT_FALSE(TFolderDelegate().opensChooserOnTyping());
    EXPECT_FALSE(TLookupDelegate().opensChooserOnTyping());
    EXPECT_TRUE(TDocDelegate().opensChooserOnTyping());
    EXPECT_TRUE(TModalDelegate().opensChooserOnTyping());
}

// ---- Kinds by name, drawing ------------------------------------------------------

TEST(EditorKinds, ByNameIgnoringCase)
{
    // A column without a named editor gets the plain text kind, whereas an unknown name gives no
    // kind at all, so the two can be told apart.
    EXPECT_EQ(EditorKindFromName(QString()), TEditorKind::Text);
    EXPECT_EQ(EditorKindFromName(QStringLiteral("extlookup")), TEditorKind::ExtLookup);
    EXPECT_EQ(EditorKindFromName(QStringLiteral("JOURN")), TEditorKind::Journ);
    EXPECT_FALSE(EditorKindFromName(QStringLiteral("Calc")).has_value());
    // Walks the enumeration by number, which needs its values to run without gaps from Text to
    // Doc. A kind added after Doc would not be covered until this bound moves.
    for (int k = int(TEditorKind::Text); k <= int(TEditorKind::Doc); ++k) {
        const auto kind = TEditorKind(k);
        EXPECT_EQ(EditorKindFromName(EditorKindName(kind)), kind);
        // Creating each kind as well catches one that has a name but no delegate behind it.
        std::unique_ptr<TEditorDelegate> d(CreateEditorDelegate(kind));
        EXPECT_EQ(d->kind(), kind);
    }
}

TEST_F(EditorFixture, DrawingHookAppliesToEveryKind)
{
    store("name", QStringLiteral("Кофе"));
    // The hook gets the arguments with the text already filled in and may change them, so wrapping
    // that text in brackets shows that it runs last.
    auto hook = std::make_shared<const TGridCellDrawHook>([](const QModelIndex&, TGridCellDrawArgs& args) {
        args.text = QStringLiteral("[") + args.text + QStringLiteral("]");
        args.textColor = Qt::red;
    });
    for (TEditorKind kind : {TEditorKind::Text, TEditorKind::Modal, TEditorKind::Lookup, TEditorKind::Memo}) {
        std::unique_ptr<TEditorDelegate> d(CreateEditorDelegate(kind));
        d->setDrawHook(hook);
        QStyleOptionViewItem option;
        // The lookup has no items here and falls back to the raw value, so the four kinds give the
        // same text.
        EXPECT_EQ(d->drawArgs(option, cell("name")).text, QStringLiteral("[Кофе]")) << EditorKindName(kind).toStdString();
    }
}

TEST_F(EditorFixture, LookupShowsTheTextOfItsKey)
{
    TLookupDelegate d;
    d.setItems({{1, QStringLiteral("Один")}, {2, QStringLiteral("Два")}});
    store("qty", 2);
    QStyleOptionViewItem option;
    EXPECT_EQ(d.drawArgs(option, cell("qty")).text, QStringLiteral("Два"));
    // Key 7 has no item. The cell shows the key itself, so a value missing from the list stays
    // visible instead of looking empty.
    store("qty", 7);
    EXPECT_EQ(d.drawArgs(option, cell("qty")).text, QStringLiteral("7"));
}

TEST_F(EditorFixture, MemoRowsAreTwiceAsHigh)
{
    TMemoDelegate memo;
    TEditorDelegate plain;
    QStyleOptionViewItem option;
    // The height is measured in lines of this font, so the option needs real metrics before the
    // hint is asked for.
    option.fontMetrics = host.fontMetrics();
    const int one = option.fontMetrics.height();
    // At least two lines, with room left for margins. The plain text editor then keeps its scroll
    // bar visible for notes that run longer.
    EXPECT_GE(memo.sizeHint(option, cell("note")).height(), 2 * one);
    std::unique_ptr<QWidget> editor(memo.createEditor(&host, option, cell("note")));
    auto* text = qobject_cast<QPlainTextEdit*>(editor.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

} // namespace
