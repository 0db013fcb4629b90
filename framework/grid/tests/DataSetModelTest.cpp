/*
 * Drives a TDataSet through opening, editing, sorting, filtering and closing, and compares what a
 * DataSetModel on top of it tells its views. Most tests share a fixture whose model is attached
 * before the fields exist, so the whole setup reaches the model as notifications from the dataset.
 * Signal spies count the rows inserted or removed, the resets and the data changes, since a
 * needless reset costs a view its selection and scroll position. Edits also run the other way,
 * through setData, submit and revert, with a scripted prompt standing where messages would be
 * shown. Dataset records count from 1 and model rows from 0, so record 2 is row 1 throughout.
 */
#include "framework/grid/DataSetModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/wire/JValue.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <QDateTime>

#include <ctime>

#include <gtest/gtest.h>

#include <functional>

using namespace zx;

namespace {

// A dataset of goods: id, name, price (shown with two decimals), a
// delivery date, an "active" flag and a hidden internal column.
class DataSetModelTest : public ::testing::Test {
protected:
    // The model is already attached here, so the field definitions, the open and the three posts
    // arrive as live changes. first() puts the cursor back on record 1, where the tests of the
    // current row start.
    void SetUp() override
    {
        ds.addField("id", TFieldType::Integer);
        ds.addField("name", TFieldType::String, 50)->setDisplayLabel(QStringLiteral("Наименование"));
        ds.addField("price", TFieldType::Float)->setDisplayFormat("0.00");
        ds.addField("dt", TFieldType::Date);
        ds.addField("active", TFieldType::Boolean);
        ds.addField("internal", TFieldType::Integer)->setVisible(false);
        ds.open();
        add(1, QStringLiteral("Кофе"), 12.5, true);
        add(2, QStringLiteral("Чай"), 7, false);
        add(3, QStringLiteral("Вода"), 3.25, true);
        ds.first();
    }

    // The id is also the day of March 2026, so it has to stay within 1 to 31: id 3 gives
    // 03.03.2026. The hidden column gets a hundred times the id.
    void add(int id, const QString& name, double price, bool active)
    {
        ds.append();
        ds.fieldByName("id")->setAsInteger(id);
        ds.fieldByName("name")->setAsString(name);
        ds.fieldByName("price")->setAsFloat(price);
        ds.fieldByName("dt")->setAsDateTime(QDateTime(QDate(2026, 3, id), QTime(0, 0)));
        ds.fieldByName("active")->setAsBoolean(active);
        ds.fieldByName("internal")->setAsInteger(id * 100);
        ds.post();
    }

    // Looks the column up by field name on each call, so it still works after a reset has changed
    // the columns. A hidden field has column -1 and cannot be read this way.
    QString text(int row, const QString& field) const
    {
        return model.data(model.index(row, model.columnOf(field))).toString();
    }

    // Members are destroyed in reverse order: the tester goes before the model it watches, and the
    // model before the dataset it points to. Reordering these lines would leave a dangling pointer
    // during teardown.
    TDataSet ds;
    DataSetModel model{&ds};
    // In Fatal mode the tester aborts the run when a signal breaks the item model contract, so
    // tests on this fixture check the begin and end notifications even where they expect nothing
    // about them.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(DataSetModelTest, ColumnsAreTheVisibleFieldsWithTheirCaptions)
{
    // Six fields are defined and one is hidden, which leaves five columns. The assertion stops the
    // test before the column numbers below are relied on.
    ASSERT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.rowCount(), 3);
    QStringList captions;
    for (int c = 0; c < model.columnCount(); ++c)
        captions << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"id", "Наименование", "price", "dt", "active"}));
    EXPECT_EQ(model.columnOf("internal"), -1);
    // Field names are matched without regard to case; "name" is the second visible field, hence
    // column 1.
    EXPECT_EQ(model.columnOf("NAME"), 1);
    EXPECT_EQ(model.fieldAt(4)->fieldName(), "active");
    // With five columns the last valid one is 4, and a column past the end gives a null pointer
    // that callers must check for.
    EXPECT_EQ(model.fieldAt(5), nullptr);
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toInt(), 1);
}

// Two views of one dataset head a shared field each their own way; the
// field's label stays what the others show.
TEST_F(DataSetModelTest, AModelsOwnCaptionHeadsTheColumnInsteadOfTheSharedLabel)
{
    // A second model on the same dataset shows whether a caption set on one leaks into the other
    // or into the field they share.
    DataSetModel other(&ds);
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    model.setHeaderCaption(QStringLiteral("NAME"), QStringLiteral("Старый продукт"));
    ASSERT_EQ(headers.count(), 1);
    // headerDataChanged carries the orientation, the first and the last section, so argument 1 is
    // the first section: column 1, where "name" stands.
    EXPECT_EQ(headers[0][1].toInt(), 1);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Старый продукт"));
    EXPECT_EQ(other.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
    EXPECT_EQ(ds.fieldByName("name")->displayLabel(), QStringLiteral("Наименование"));
    // The same caption under another spelling of the field name finds the existing entry, and an
    // equal caption must not make views repaint their headers.
    model.setHeaderCaption(QStringLiteral("name"), QStringLiteral("Старый продукт"));
    EXPECT_EQ(headers.count(), 1) << "nothing changed";
    // A null caption removes the model's own heading, so the column falls back to the field's
    // label. That is a visible change and is announced, which makes two signals in total.
    model.setHeaderCaption(QStringLiteral("name"), QString());
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
    EXPECT_EQ(headers.count(), 2);
}

TEST_F(DataSetModelTest, CellsShowTheValuesOfTheRowsRecords)
{
    EXPECT_EQ(text(0, "id"), "1");
    EXPECT_EQ(text(1, "name"), "Чай");
    // The expectation goes through the same formatter, so it holds whichever decimal mark the
    // format settings use.
    EXPECT_EQ(text(0, "price"), FormatFloat("0.00", 12.5));
    EXPECT_EQ(text(2, "price"), FormatFloat("0.00", 3.25));
    EXPECT_EQ(text(2, "dt"), "03.03.2026");
    // A flag is a check box and no text.
    const QModelIndex flag = model.index(1, model.columnOf("active"));
    EXPECT_FALSE(model.data(flag).isValid());
    EXPECT_EQ(model.data(flag, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(model.data(model.index(0, model.columnOf("active")), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model.flags(flag) & Qt::ItemIsUserCheckable);
    // Column 0 is the integer id, which is edited as text, unlike the flag above.
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    const auto align = model.data(model.index(0, model.columnOf("price")), Qt::TextAlignmentRole).value<Qt::Alignment>();
    EXPECT_TRUE(align & Qt::AlignRight);
}

TEST_F(DataSetModelTest, ANumericFieldCanShowAsACheckBox)
{
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QModelIndex id = model.index(0, model.columnOf("id"));
    // Turning a column into check boxes alters how existing cells look, so one dataChanged has to
    // tell the views to repaint it.
    model.setCheckBoxField("ID");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model.data(id).isValid());
    EXPECT_EQ(model.data(id, Qt::CheckStateRole).toInt(), Qt::Checked);
    // During an edit the model reads the pending value: 0 shows as unchecked before the post, and
    // the post leaves it so.
    ds.edit();
    ds.fieldByName("id")->setAsInteger(0);
    EXPECT_EQ(model.data(id, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    ds.post();
    EXPECT_EQ(model.data(id, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Switched back, the column shows the 0 stored above as text, and the check state must become
    // invalid, or a view would go on drawing a box beside it.
    model.setCheckBoxField("id", false);
    EXPECT_EQ(model.data(id).toString(), "0");
    EXPECT_FALSE(model.data(id, Qt::CheckStateRole).isValid());
}

// Gives each case a field of its own in a single record and reads it through the static cellText,
// which needs a field and a record but no model.
TEST(DataSetModelCells, TextOfEveryStorageKind)
{
    TDataSet ds;
    struct Case {
        const char* label;
        TFieldType kind;
        QString format;
        TJValue value;
        QString expected;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would show a final 2. Currency keeps four decimals: 1.23456 becomes 1,2346. Day zero is 30
    // December 1899. For -1.25 the whole part steps back one day to the 29th, while the fraction
    // still counts forward from midnight, giving 06:00. A date-time at midnight drops its time, so
    // 46000 reads like a plain date.
    const Case cases[] = {
        {"null integer", TFieldType::Integer, "", TJValue(), ""},
        {"negative integer", TFieldType::Integer, "", TJValue(-42), "-42"},
        {"64-bit integer", TFieldType::Largeint, "", TJValue(qint64(9007199254740993LL)), "9007199254740993"},
        {"integer through a format", TFieldType::Integer, "0.0", TJValue(7), FormatFloat("0.0", 7)},
        // The interface language's decimal mark, not the stored point.
        {"float without a format", TFieldType::Float, "", TJValue(0.1), "0,1"},
        {"currency", TFieldType::Currency, "", TJValue::fromCurrency(1.23456), "1,2346"},
        {"time", TFieldType::Time, "", TJValue::fromDays(0.5), "12:00:00"},
        {"date-time", TFieldType::DateTime, "", TJValue::fromDays(46000.25), TJValue::fromDays(46000.25).toString()},
        // A server's timestamp carries milliseconds; the grid shows seconds.
        {"date-time with milliseconds", TFieldType::DateTime, "",
         TJValue::fromDateTime(QDateTime(QDate(2026, 12, 13), QTime(7, 15, 8, 227))), "13.12.2026 07:15:08"},
        {"date", TFieldType::Date, "", TJValue::fromDays(46000), "09.12.2025"},
        {"date-time at midnight", TFieldType::DateTime, "", TJValue::fromDays(46000), "09.12.2025"},
        {"date-time before day zero", TFieldType::DateTime, "", TJValue::fromDays(-1.25), "29.12.1899 06:00:00"},
        {"cyrillic text", TFieldType::String, "", TJValue(QStringLiteral("Ёлка")), "Ёлка"},
        {"empty text", TFieldType::String, "", TJValue(QString()), ""},
    };
    // The loop index is both the name suffix and the position of the field, which lets the loops
    // below pair case i with field i even where kinds repeat.
    for (size_t i = 0; i < std::size(cases); ++i)
        ds.addField(QStringLiteral("f%1").arg(i), cases[i].kind, 20)->setDisplayFormat(cases[i].format);
    ds.open();
    ds.append();
    for (size_t i = 0; i < std::size(cases); ++i)
        ds.field(int(i))->setValue(cases[i].value);
    ds.post();
    // The trace puts the case's label into a failure message, which would otherwise show the two
    // texts without saying which kind they belong to.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_EQ(DataSetModel::cellText(*ds.field(int(i)), ds.recordAt(0)), cases[i].expected);
    }
}

// The hour the clocks skip in spring holds no local time, yet a server's
// timestamp can name one (a device's clock, a time typed by hand): the grid
// shows the time stored, not its day count.
TEST(DataSetModelCells, AWallTimeTheClocksSkipShowsAsStored)
{
    // A null array means the variable was not set, which differs from set but empty; the restore
    // below needs that distinction.
    const QByteArray was = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library keeps its own copy of the zone rules, so a changed TZ takes effect for it
    // through this call.
    tzset();
    TDataSet ds;
    ds.addField(QStringLiteral("dt"), TFieldType::DateTime);
    ds.open();
    ds.append();
    // 28 March 2021, 02:30:15, counted from day zero without the zone.
    const double days = double(QDate(1899, 12, 30).daysTo(QDate(2021, 3, 28))) + (2 * 3600 + 30 * 60 + 15) / 86400.0;
    // The whole part is 44283 days. The time is 9015 seconds, and 9015 / 86400 is about 0.10434,
    // so the field holds roughly 44283.10434. Berlin moves from 02:00 straight to 03:00 that
    // night, so a conversion through local time has no 02:30:15 to land on.
    ds.field(0)->setValue(TJValue::fromDays(days));
    ds.post();
    // The text has to be taken while the Berlin zone is in force. The comparison waits until the
    // old zone is back, because the setting belongs to the process and would reach later tests.
    const QString text = DataSetModel::cellText(*ds.field(0), ds.recordAt(0));
    if (was.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", was);
    tzset();
    EXPECT_EQ(text, QStringLiteral("28.03.2021 02:30:15"));
}

TEST_F(DataSetModelTest, AppendedAndDeletedRecordsAreRowsInsertedAndRemoved)
{
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Appending, filling the fields and posting make one inserted row, not one for the append and
    // another for the post.
    add(4, QStringLiteral("Сок"), 9, false);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(text(3, "name"), "Сок");

    // Record 2 is row 1. Removing it moves the third record up, which is why row 1 reads as water
    // afterwards.
    ds.setRecNo(2);
    ds.deleteRecord();
    EXPECT_EQ(removed.count(), 1);
    // rowsRemoved carries the parent, the first and the last row; argument 1 is the first.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(text(1, "name"), "Вода");

    // A cancelled insert takes its row back.
    ds.append();
    EXPECT_EQ(model.rowCount(), 4);
    ds.cancel();
    EXPECT_EQ(model.rowCount(), 3);
    // Appending, deleting and cancelling were all told as row changes, so a view keeps its
    // selection and scroll position.
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(DataSetModelTest, TheRecordBeingEditedShowsWhatIsTypedUntilCancel)
{
    // Row 1 shows the pending text during the edit while row 0 keeps its stored one, so the edit
    // buffer must be used for the current record alone.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ds.setRecNo(2);
    ds.edit();
    ds.fieldByName("name")->setAsString(QStringLiteral("Чай зелёный"));
    EXPECT_EQ(text(1, "name"), "Чай зелёный");
    EXPECT_EQ(text(0, "name"), "Кофе");
    ds.cancel();
    EXPECT_EQ(text(1, "name"), "Чай");
    ASSERT_FALSE(changed.isEmpty());
    // The last signal has to cover the edited row after the cancel as well, otherwise a view would
    // keep painting the discarded text.
    EXPECT_EQ(changed.last().at(0).value<QModelIndex>().row(), 1);

    ds.edit();
    ds.fieldByName("price")->setAsFloat(8);
    ds.post();
    EXPECT_EQ(text(1, "price"), FormatFloat("0.00", 8));
}

TEST_F(DataSetModelTest, SortFilterCloseAndReloadResetTheModel)
{
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // By name the order is Вода, Кофе, Чай, so the record entered last comes first.
    ds.setSortFields("name");
    EXPECT_EQ(text(0, "name"), "Вода");
    EXPECT_EQ(text(2, "name"), "Чай");

    // Two of the three goods are active, coffee and water, so the filter leaves two rows.
    ds.OnFilterRecord = [](TDataSet& d, TDataSet::TFilterArgs& a) {
        a.accept = d.fieldByName("active")->asBoolean();
    };
    ds.setFiltered(true);
    EXPECT_EQ(model.rowCount(), 2);

    // Closing takes the rows away but not the field definitions, so the headings of a grid stay in
    // place.
    ds.close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 5);

    // A reload may define other fields while closed.
    ds.OnFilterRecord = nullptr;
    // The filter and the sort order name fields that are about to be removed, so they are dropped
    // before clearFields.
    ds.setFiltered(false);
    ds.setSortFields("");
    ds.clearFields();
    ds.addField("code", TFieldType::String, 10);
    ds.open();
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "code");
    EXPECT_EQ(model.rowCount(), 0);
    // A lower bound: the test needs the model to reset for these steps but does not fix how many
    // resets a reload takes.
    EXPECT_GE(resets.count(), 4);
}

TEST_F(DataSetModelTest, ChangesWhileControlsAreDisabledArriveAsOneReset)
{
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Until enableControls the dataset holds its notifications back. One record is added and the
    // first two are deleted: 3 + 1 - 2 leaves two records that the model has not yet heard of.
    ds.disableControls();
    add(4, QStringLiteral("Сок"), 9, false);
    ds.first();
    ds.deleteRecord();
    ds.deleteRecord();
    // The model still has the rows it announced, and reads nothing stale.
    EXPECT_EQ(model.rowCount(), 3);
    // Row 2 is still announced, but with two records left nothing stands behind it. The model must
    // answer with an invalid value instead of reading past the end.
    EXPECT_FALSE(model.data(model.index(2, 0)).isValid());
    ds.enableControls();
    // The pending insert is not replayed on top of the reset; a view given both would count the
    // row twice.
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(text(0, "name"), "Вода");
}

TEST_F(DataSetModelTest, TheCurrentRowFollowsTheCursorBothWays)
{
    QSignalSpy current(&model, &DataSetModel::currentRowChanged);
    EXPECT_EQ(model.currentRow(), 0);
    ds.next();
    // The test reads the last signal, so a move that is reported more than once is accepted as
    // long as it ends on the right row.
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().at(0).toInt(), 1);
    EXPECT_EQ(model.currentRow(), 1);

    int scrolls = 0;
    // Moving through the model has to run the dataset's own scroll event, and exactly once, since
    // code hooked to it may load details.
    ds.AfterScroll = [&](TDataSet&) { ++scrolls; };
    model.setCurrentRow(2);
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(scrolls, 1);
    // Valid rows are 0 to 2. A row outside them is ignored, not clamped, so the cursor stays on
    // record 3.
    model.setCurrentRow(7);
    model.setCurrentRow(-1);
    EXPECT_EQ(ds.recNo(), 3);

    ds.close();
    EXPECT_EQ(model.currentRow(), -1);
}

TEST(DataSetModelLifetime, DetachingStopsFollowingTheDataset)
{
    // Held by pointer so that the dataset can be destroyed while the model is still alive.
    auto ds = std::make_unique<TDataSet>();
    ds->addField("id", TFieldType::Integer);
    ds->open();
    DataSetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ds->append();
    ds->fieldByName("id")->setAsInteger(1);
    ds->post();
    EXPECT_EQ(model.rowCount(), 1);
    model.setDataSet(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    // A change after detaching must not bring rows back, and once the dataset is destroyed
    // rowCount must answer without touching it.
    ds->append();
    ds->post();
    ds.reset();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace

// ---- Following the dataset row by row ------------------------------------------------------

namespace {

// Records from construction on, so it has to be created after the state is prepared and right
// before the change under test.
struct ChangeSpies {
    explicit ChangeSpies(QAbstractItemModel* m)
        : changed(m, &QAbstractItemModel::dataChanged), resets(m, &QAbstractItemModel::modelReset),
          layouts(m, &QAbstractItemModel::layoutChanged), inserted(m, &QAbstractItemModel::rowsInserted),
          removed(m, &QAbstractItemModel::rowsRemoved)
    {
    }
    // The rows every dataChanged covered, in order.
    QList<int> changedRows() const
    {
        // Spreads each signal's range into single rows: a signal from row 0 to row 2 adds 0, 1 and
        // 2. A signal that is wider than needed therefore shows up as extra rows.
        QList<int> rows;
        for (const auto& args : changed) {
            const auto tl = args.at(0).value<QModelIndex>();
            const auto br = args.at(1).value<QModelIndex>();
            for (int r = tl.row(); r <= br.row(); ++r)
                rows << r;
        }
        return rows;
    }
    QSignalSpy changed, resets, layouts, inserted, removed;
};

} // namespace

TEST_F(DataSetModelTest, AOneRowChangeEmitsDataChangedForThatRowOnly)
{
    // The changes run in this order on the same dataset, so each starts from what the one before
    // left behind.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"edit and post",
         [&] {
             ds.setRecNo(2);
             ds.edit();
             ds.fieldByName("name")->setAsString(QStringLiteral("Какао"));
             ds.post();
         }},
        {"edit and cancel",
         [&] {
             ds.setRecNo(2);
             ds.edit();
             ds.fieldByName("price")->setAsFloat(99);
             ds.cancel();
         }},
        {"a find over all records with controls disabled, then an edit",
         [&] {
             // The filter hides record 2 and brings it back while notifications are held, so the
             // set of rows ends as it began. The model has to notice this and report just the
             // edited row, unlike a batch that really adds or deletes records.
             ds.disableControls();
             ds.OnFilterRecord = [](TDataSet& d, TDataSet::TFilterArgs& a) { a.accept = d.fieldByName("id")->asInteger() != 2; };
             ds.setFiltered(true);
             ds.setFiltered(false);
             ds.locate("id", TJValue(2));
             ds.edit();
             ds.fieldByName("name")->setAsString(QStringLiteral("Мате"));
             ds.post();
             ds.enableControls();
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Fresh spies for each change keep the counts from adding up across cases.
        ChangeSpies spies(&model);
        change();
        EXPECT_EQ(spies.resets.count(), 0);
        EXPECT_EQ(spies.layouts.count(), 0);
        ASSERT_FALSE(spies.changed.isEmpty());
        for (int row : spies.changedRows())
            EXPECT_EQ(row, 1);
        const auto last = spies.changed.last();
        // The signal spans the row from its first to its last column, so calculated or dependent
        // cells beside the edited one are repainted too.
        EXPECT_EQ(last.at(0).value<QModelIndex>().column(), 0);
        EXPECT_EQ(last.at(1).value<QModelIndex>().column(), model.columnCount() - 1);
    }
    EXPECT_EQ(text(1, "name"), QStringLiteral("Мате"));
}

TEST_F(DataSetModelTest, OnlyAReloadResetsTheModel)
{
    ChangeSpies spies(&model);
    // Emptying and refilling inside one disabled stretch must reach the views as a single reset,
    // not one for each step.
    ds.disableControls();
    ds.emptyTable();
    add(7, QStringLiteral("Квас"), 4, true);
    ds.enableControls();
    EXPECT_EQ(spies.resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(text(0, "name"), QStringLiteral("Квас"));
}

// ---- Editing -------------------------------------------------------------------------------

TEST_F(DataSetModelTest, FlagsFollowTheFields)
{
    ds.fieldByName("price")->setReadOnly(true);
    const auto flags = [&](const char* field) { return model.flags(model.index(0, model.columnOf(field))); };
    EXPECT_TRUE(flags("name") & Qt::ItemIsEditable);
    EXPECT_FALSE(flags("price") & Qt::ItemIsEditable);
    EXPECT_TRUE(flags("active") & Qt::ItemIsUserCheckable);
    // A flag is toggled in place; were it editable as well, a view could open a text editor over
    // the check box.
    EXPECT_FALSE(flags("active") & Qt::ItemIsEditable);
    // The model's own switch overrules fields that are writable themselves. It blocks changes and
    // not display, so the flag below still shows as checked.
    model.setReadOnly(true);
    EXPECT_FALSE(flags("name") & Qt::ItemIsEditable);
    EXPECT_FALSE(flags("active") & Qt::ItemIsUserCheckable);
    EXPECT_EQ(model.data(model.index(0, model.columnOf("active")), Qt::CheckStateRole).toInt(), Qt::Checked);
    // setData must refuse by itself, because callers can reach it without asking for the flags
    // first. A refusal must not leave the dataset in an edit.
    EXPECT_FALSE(model.setData(model.index(0, model.columnOf("active")), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(model.index(0, model.columnOf("name")), QStringLiteral("x")));
    EXPECT_FALSE(ds.isEditing());
}

TEST_F(DataSetModelTest, SetDataEditsTheRowsRecordAndSubmitPostsIt)
{
    // The prompt is declared before the scope that installs it, so it is still there when the
    // scope ends. It records what would have been shown.
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    const int name = model.columnOf("name");
    // Writing to row 2 first moves the cursor to record 3 and then starts an edit; the value is
    // pending, not posted.
    ASSERT_TRUE(model.setData(model.index(2, name), QStringLiteral("Морс")));
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(ds.state(), TDataSetState::Edit);
    EXPECT_EQ(text(2, "name"), QStringLiteral("Морс"));
    ASSERT_TRUE(model.setData(model.index(2, model.columnOf("active")), Qt::Unchecked, Qt::CheckStateRole));
    // Empty text in a number field means Null rather than zero, which the check on the stored
    // record confirms.
    ASSERT_TRUE(model.setData(model.index(2, model.columnOf("price")), QString()));
    ASSERT_TRUE(model.setData(model.index(2, model.columnOf("dt")), QDate(2026, 5, 9)));
    ASSERT_TRUE(model.setData(model.index(2, model.columnOf("id")), 42));
    EXPECT_TRUE(model.submit());
    EXPECT_EQ(ds.state(), TDataSetState::Browse);
    // Reads through the record's bookmark, so these checks see the posted record and not an edit
    // buffer.
    const TBookmark rec = ds.recordAt(2);
    EXPECT_EQ(DataSetModel::cellText(*ds.fieldByName("name"), rec), QStringLiteral("Морс"));
    EXPECT_EQ(ds.fieldByName("active")->intAt(rec), 0);
    EXPECT_TRUE(ds.fieldByName("price")->isNullAt(rec));
    EXPECT_EQ(text(2, "dt"), "09.05.2026");
    EXPECT_EQ(ds.fieldByName("id")->intAt(rec), 42);
    EXPECT_TRUE(prompt.questions().isEmpty());

    // revert cancels the pending edit, so the row shows its stored name again.
    ASSERT_TRUE(model.setData(model.index(0, name), QStringLiteral("Эспрессо")));
    model.revert();
    EXPECT_EQ(text(0, "name"), QStringLiteral("Кофе"));
}

TEST_F(DataSetModelTest, RefusedValuesAndPostsAreShownAndKeepWhatWasTyped)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    // Text that is no number is turned down with one warning, and the cell keeps its old value.
    EXPECT_FALSE(model.setData(model.index(0, model.columnOf("price")), QStringLiteral("abc")));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_EQ(text(0, "price"), FormatFloat("0.00", 12.5));

    // An error thrown before the post is shown with its own text. The record stays in edit with
    // the typed name, so the user can correct it and submit again.
    ds.BeforePost = [](TDataSet&) { throw Error(QStringLiteral("Цена не задана")); };
    ASSERT_TRUE(model.setData(model.index(0, model.columnOf("name")), QStringLiteral("Латте")));
    EXPECT_FALSE(model.submit());
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Цена не задана"));
    EXPECT_EQ(ds.state(), TDataSetState::Edit);
    EXPECT_EQ(text(0, "name"), QStringLiteral("Латте"));

    // Abort stops the post as well but silently: submit still reports failure, and the number of
    // questions does not grow.
    ds.BeforePost = [](TDataSet&) { throw Abort(); };
    const auto asked = prompt.questions().size();
    EXPECT_FALSE(model.submit());
    EXPECT_EQ(prompt.questions().size(), asked);
}
