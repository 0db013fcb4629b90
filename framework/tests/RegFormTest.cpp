// The register form over rows already loaded: the message about horizontal
// values beyond the field limit, the footer of bottom-row totals, and the
// exports (an HTML name gets HTML).

#include "framework/FmInterface.h"
#include "framework/fmManager.h"
#include "framework/fmReg.h"
#include "framework/grid/TreeListView.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/FormatSettings.h"
#include "core/text/Prompt.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Builds a register form whose table is filled by hand, so each test drives grouping, loading and
// export without a query. SetUp configures the form through the interface's creation callback,
// then defines and opens its table. A test adds source rows with row(), calls arrange() to bring
// groups and column lists together, and only then calls loadResultTable(), whose tree, grid,
// result table or exported files it checks. TearDown takes the form down before the manager and
// restores the format settings shared by the whole process.
class RegFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The footer test expects a decimal comma, so the locale is fixed here and does not depend
        // on the machine running the tests.
        InitFormatSettings(QLocale(QLocale::Russian, QLocale::Russia));
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
        fi = new TFmInterface(&owner, QStringLiteral("fiRegForm"));
        // Must be set before create(), because the callback is what gives the new form its source
        // table, dimensions, resource and columns.
        fi->OnFormCreate = [](TFmCreateArgs& a) {
            auto* reg = static_cast<TfmReg*>(a.fm);
            reg->sourceTable = QStringLiteral("tbRegTest");
            reg->addDimensions(QStringLiteral("firm_id;code"));
            reg->addResource(QStringLiteral("quantity_in"), QStringLiteral("quantity_out"), QStringLiteral("quantity"),
                             QStringLiteral("Количество"));
            reg->vertColumns.addColumn(QStringLiteral("Main.firm_id"), QString(), QStringLiteral("Фирма"));
            // The alias firmText has to match the table field of that name defined below, since
            // the expression itself is no field name.
            reg->additionalColumns.addColumn(QStringLiteral("Main.firm_id || ''"), QStringLiteral("firmText"),
                                             QStringLiteral("Код фирмы"));
            reg->otherColumns.addColumn(QStringLiteral("Main.code"), QString(), QStringLiteral("Код"));
        };
        form = TfmReg::create(fi, nullptr);
        // The rows as the server would have returned them.
        TJTable& t = form->table();
        t.addField(QStringLiteral("id"), TFieldType::Integer);
        t.addField(QStringLiteral("firm_id"), TFieldType::Integer);
        t.addField(QStringLiteral("firmText"), TFieldType::String, 20);
        t.addField(QStringLiteral("code"), TFieldType::String, 20);
        for (const char* r : {"quantity_0", "quantity_in", "quantity_out", "quantity_1"})
            t.addField(QLatin1String(r), TFieldType::Float);
        t.open();
    }
    void TearDown() override
    {
        form.reset();
        manager.reset();
        InitFormatSettings();
        // No event loop runs between tests, so objects queued with deleteLater() are destroyed
        // here and do not linger into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Appends one posted source row; id stays unset. With quantity_0 and quantity_out at zero,
    // quantity_1 equals the incoming amount.
    void row(int firm, const QString& code, double in)
    {
        TJTable& t = form->table();
        t.append();
        t.fieldByName(QStringLiteral("firm_id"))->setAsInteger(firm);
        t.fieldByName(QStringLiteral("firmText"))->setAsString(QString::number(firm));
        t.fieldByName(QStringLiteral("code"))->setAsString(code);
        t.fieldByName(QStringLiteral("quantity_0"))->setAsFloat(0);
        t.fieldByName(QStringLiteral("quantity_in"))->setAsFloat(in);
        t.fieldByName(QStringLiteral("quantity_out"))->setAsFloat(0);
        t.fieldByName(QStringLiteral("quantity_1"))->setAsFloat(in);
        t.post();
    }
    // What a refresh does to the groups before it loads the tree.
    void arrange()
    {
        form->grouping().fill(rgX, form->horzColumns);
        form->grouping().fill(rgY, form->vertColumns);
        form->grouping().fill(rgAdditional, form->additionalColumns);
        form->grouping().fill(rgHidden, form->otherColumns);
    }
    // Valid only while rgHidden has a column; the group keeps ownership of the returned pointer.
    TRegColumn* code() const { return form->grouping().group(rgHidden).front().get(); }

    QTemporaryDir dir;
    QObject owner;
    std::unique_ptr<TfmManager> manager;
    TFmInterface* fi = nullptr;
    std::unique_ptr<TfmReg> form;
};

// Of 300 distinct codes 46 are hidden, leaving 254. At four quantity fields each that is 1016, and
// 8 more for the rest reach the expected 1024.
TEST_F(RegFormTest, TooManyHorizontalValuesAreDroppedAndCounted)
{
    for (int i = 0; i < 300; ++i)
        row(1, QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')), 1);
    // The column changes group before arrange(), so the load sees code as a horizontal grouping.
    form->grouping().includeInX(code());
    arrange();
    TScriptedPrompt prompt;
    // The scope must be in place before the load, so that the message lands in the scripted prompt
    // where it can be examined.
    TPromptServiceScope scope(&prompt);
    form->loadResultTable();
    EXPECT_EQ(form->tree().hiddenCount, 46);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Info);
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Отображены не все значения поля горизонтальной группировки. Скрыто 46 значений."));
    EXPECT_EQ(form->tbResult().fieldCount(), 1024);
}

TEST_F(RegFormTest, FooterShowsTheBottomRowTotals)
{
    // Two firms give two rows, and the footer must add them: 1.25 + 2 = 3.25.
    row(1, QStringLiteral("a"), 1.25);
    row(2, QStringLiteral("b"), 2);
    arrange();
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    form->loadResultTable();
    EXPECT_TRUE(prompt.questions().isEmpty());
    const int column = form->resultGrid()->columnOf(QStringLiteral("quantity_in"));
    // Stops here if the column is missing, since footerText() needs a real index.
    ASSERT_GE(column, 0);
    const QString text = form->resultGrid()->footerText(column);
    // The comma form may carry further digits after 3,25, while the point form must match exactly.
    EXPECT_TRUE(text.startsWith(QStringLiteral("3,25")) || text == QStringLiteral("3.25")) << text.toStdString();
}

// The same loaded result is exported twice, and only the extension differs: .htm must yield a
// table tag, .txt tabs and no such tag.
TEST_F(RegFormTest, ExportsByTheFileName)
{
    row(1, QStringLiteral("a<b"), 1);
    arrange();
    form->loadResultTable();
    const QString html = dir.filePath(QStringLiteral("report.htm"));
    form->exportTo(html);
    QFile h(html);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QByteArray bytes = h.readAll();
    EXPECT_TRUE(bytes.contains("<table")) << bytes.left(200).toStdString();
    const QString text = dir.filePath(QStringLiteral("report.txt"));
    form->exportTo(text);
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QByteArray tab = t.readAll();
    EXPECT_TRUE(tab.contains('\t'));
    EXPECT_FALSE(tab.contains("<table"));
}

} // namespace
