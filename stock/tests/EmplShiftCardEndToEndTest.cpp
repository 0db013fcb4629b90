// Hand-overs of goods between operators as the supervisor records them on
// the real card over the suite's zx-server: filled from what the sender
// holds, the folder dialog and the clearing question asked in their order,
// saved and moved from one operator to the other.

#include "framework/base/Availability.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/fmMain.h"
#include "stock/operators/EmplShiftInterfaces.h"
#include "stock/tests/EmplOwnSuite.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <algorithm>

ZX_SUITE_LABELS(EmplShiftCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class EmplShiftCardEndToEnd : public EmplOwnSuite {
protected:
    TfmCard* newShift(int from, int to, const QDateTime& at)
    {
        TfmCard* c = openCard("fiDocEmplShiftCard", QString());
        if (!c)
            return nullptr;
        setField(c->table, "docDt", TJValue::fromDateTime(at));
        setField(c->table, "firm_id", TJValue(1));
        setField(c->table, "out_employee_id", TJValue(from));
        setField(c->table, "in_employee_id", TJValue(to));
        return c;
    }
    // "item:quantity:unit:coeff:expiry in days" a line, sorted.
    QStringList rows(TJTable& l)
    {
        QStringList out;
        for (l.first(); !l.eof(); l.next()) {
            const TField* keeping = l.fieldByName(QStringLiteral("keepingTime"));
            out << QStringLiteral("%1:%2:%3:%4:%5")
                       .arg(CellText(l, "nomenclature_id"), QString::number(num(l, "quantity")), CellText(l, "okei"),
                            QString::number(num(l, "coeff")),
                            keeping->isNull() ? QStringLiteral("-")
                                              : QString::number(demoDay(0).daysTo(keeping->asDateTime().date())));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The fill reads the sender's positive rests strictly before the moment of
// the hand-over, per item and expiry date in base units; the receiver's
// goods play no part. The folder dialog with its warning comes first, then,
// with lines there, the clearing question; a folder that holds none of his
// goods leaves no lines once confirmed.
TEST_F(EmplShiftCardEndToEnd, TheFillTakesTheSendersPositiveRestsBeforeTheHandOver)
{
    TfmMain main(context);
    main.show();
    const int from = 10731, to = 10732;
    employee(from);
    employee(to);
    const QDateTime at = demoAt(-1, QTime(12, 0));
    carry(from, 14, 10, 5, demoAt(-3, QTime(9, 0)));
    carry(from, 14, 40, 2, demoAt(-3, QTime(9, 0)));
    carry(from, 12, 0, 1, at);                        // at the very moment: not yet his to hand over
    carry(from, 15, 0, 2, demoAt(-3, QTime(9, 0)));   // all gone again
    carry(from, 15, 0, -2, demoAt(-2, QTime(9, 0)));
    carry(from, 34, 0, -1, demoAt(-2, QTime(9, 0)));  // below nothing
    carry(to, 10, 0, 7, demoAt(-3, QTime(9, 0)));
    TfmCard* c = newShift(from, to, at);
    ASSERT_TRUE(c);
    TJTable& l = *lines(c);

    answerFoldersOk();
    action(c, QStringLiteral("Товары"), TEmplShiftInterfaces::actionFill());
    EXPECT_TRUE(foldersWarning);
    EXPECT_TRUE(asked().isEmpty()) << "no lines, no question";
    EXPECT_EQ(rows(l), (QStringList{QStringLiteral("14:2:шт:1:40"), QStringLiteral("14:5:шт:1:10")}));

    // With lines, Cancel of the question keeps them; the dialog came first.
    prompt.answer(idCancel);
    answerFoldersIn(4, QStringLiteral("Пустая папка"));
    action(c, QStringLiteral("Товары"), TEmplShiftInterfaces::actionFill());
    EXPECT_EQ(foldersShown, 2);
    EXPECT_EQ(asked(), QStringList{QStringLiteral("Перед заполнением табличная часть будет очищена.")});
    EXPECT_EQ(l.recordCount(), 2);
    prompt.clear();
    prompt.answer(idOk);
    answerFoldersIn(4, QStringLiteral("Пустая папка"));
    action(c, QStringLiteral("Товары"), TEmplShiftInterfaces::actionFill());
    EXPECT_EQ(l.recordCount(), 0) << "a folder without his goods leaves no lines";

    prompt.clear();
    answerFoldersOk();
    action(c, QStringLiteral("Товары"), TEmplShiftInterfaces::actionFill());
    ASSERT_EQ(l.recordCount(), 2);
    ASSERT_TRUE(c->apply(true)) << asked().join(u'|').toStdString();
    EXPECT_EQ(CellText(c->table, "actError"), "null");
    EXPECT_EQ(held(from, 14), "0");
    EXPECT_EQ(held(to, 14), "7");
}

// The checks come in their order, each before anything changes; the list
// flags a refused hand-over, not one posted.
TEST_F(EmplShiftCardEndToEnd, TheFillSaysWhatIsMissingAndTheListFlagsARefusal)
{
    TfmMain main(context);
    main.show();
    const int from = 10733, to = 10734;
    employee(from);
    employee(to);
    struct TCase {
        const char* field;
        const char* message;
    };
    for (const TCase& k : {TCase{"firm_id", "Укажите организацию."},
                           TCase{"out_employee_id", "Укажите оператора-отправителя."},
                           TCase{"docDt", "Укажите дату документа."}}) {
        TfmCard* bad = newShift(from, to, demoAt(-1, QTime(12, 0)));
        ASSERT_TRUE(bad);
        TJTable& l = *lines(bad);
        l.append();
        l.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(15);
        l.post();
        setField(bad->table, k.field, TJValue());
        EXPECT_EQ(errorOf([&] { action(bad, QStringLiteral("Товары"), TEmplShiftInterfaces::actionFill()); }),
                  QString::fromUtf8(k.message));
        EXPECT_EQ(l.recordCount(), 1) << k.field;
    }
    EXPECT_EQ(foldersShown, 0);

    TfmCard* c = newShift(from, to, demoAt(-1, QTime(12, 0)));
    ASSERT_TRUE(c);
    TJTable& l = *lines(c);
    l.append();
    l.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(14);
    l.fieldByName(QStringLiteral("quantity"))->setAsFloat(3);
    l.post();
    EXPECT_EQ(CellText(l, "okei"), "шт") << "the line rules give a typed line its unit";
    EXPECT_EQ(num(l, "coeff"), 1);

    // He carries nothing: the server refuses the hand-over, and the card
    // says why.
    prompt.clear();
    EXPECT_FALSE(c->apply(true));
    ASSERT_FALSE(asked().isEmpty());
    EXPECT_EQ(asked().last(), "При проведении документа возникли ошибки:\n\nСтрока 1: у оператора не хватает товара "
                              "\"Чипсы\": 3 в базовых единицах.");
    ASSERT_GT(CellText(c->table, "id").toInt(), 0);
    TfmTable* list = openLoadedList("fiDocEmplShift");
    ASSERT_TRUE(list);
    showLastDays(list);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(CellText(c->table, "id").toInt())));
    EXPECT_EQ(CellText(list->table, "hasActError"), "1");
    ASSERT_TRUE(list->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("ПМО-000001"))));
    EXPECT_EQ(CellText(list->table, "hasActError"), "0");
    EXPECT_EQ(CellText(list->table, "out_employee"), "Иванов Иван Петрович");
    EXPECT_EQ(CellText(list->table, "in_employee"), "Петрова Мария Олеговна");
}

} // namespace
