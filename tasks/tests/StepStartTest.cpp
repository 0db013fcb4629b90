// What the start of a task makes of its two parameter texts: which
// parameters are asked, the current texts, and what OK writes back.

#include "core/text/Error.h"
#include "core/wire/JValue.h"
#include "tasks/steps/StepStart.h"
#include "tasks/steps/fmStepLog.h"
#include "tasks/steps/fmStepMonitor.h"

#include <QDomDocument>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// A text that does not parse is recorded by EXPECT_TRUE and does not stop the test, which then
// goes on with whatever setContent left in the document.
QDomDocument document(const QString& xml)
{
    QDomDocument d;
    EXPECT_TRUE(d.setContent(xml)) << xml.toStdString();
    return d;
}

// A's parameter of that name; hidden == nullptr leaves the element out.
QString aParam(const QString& name, const char* hidden, const QString& value = QString(),
               const QString& expression = QString(), const char* isExpression = "false")
{
    // One arg call fills all four places in a single pass, so a %1 inside a value would stay as it
    // is. Nothing is escaped for XML: the texts passed in must be free of markup characters.
    QString x = QStringLiteral("<parameter><name>%1</name><value>%2</value><expression>%3</expression>"
                               "<isExpression>%4</isExpression>")
                    .arg(name, value, expression, QLatin1String(isExpression));
    // An empty string still writes the element, as <hidden></hidden>; only nullptr drops it. The
    // admission table tests these as two separate cases.
    if (hidden)
        x += QStringLiteral("<hidden>%1</hidden>").arg(QLatin1String(hidden));
    return x + QStringLiteral("</parameter>");
}

// An entry of the server's list, where aParam makes the task's own element. It is visible, empty
// and no expression unless the test sets more; the caption is built from the name, so it differs
// from the name in messages.
TStepParam bParam(const QString& name, const QString& type, bool hidden = false, const QString& value = QString())
{
    TStepParam p;
    p.name = name;
    p.caption = QStringLiteral("Параметр ") + name;
    p.type = type;
    p.hidden = hidden;
    p.value = value;
    return p;
}

// For tests in which no parameter is an expression. A call is recorded as a failure together with
// the expression, and the null answer lets the test run on.
TJValue noEvaluation(const QString& expression)
{
    ADD_FAILURE() << "evaluated " << expression.toStdString();
    return TJValue();
}

} // namespace

// ---- Which parameters are asked --------------------------------------------

struct AdmissionCase {
    const char* name;
    // Whether the task's own text holds the parameter at all; if not, aHidden is not used and only
    // bHidden can decide.
    bool inA;
    const char* aHidden; // nullptr: no element
    bool bHidden;        // B's `hidden` read as "false" only for false
    // True expects exactly one row from StepStartRows, false expects none.
    bool asked;
};

class StepStartAdmission : public ::testing::TestWithParam<AdmissionCase> {};

// The task spells the name P and the server list p, so the cases with both also need the two to be
// matched without regard to case. Each case has one parameter, which makes the row count the whole
// answer.
TEST_P(StepStartAdmission, FollowsTheTaskFirstAndTheServerListOnlyForWhatTheTaskLacks)
{
    const AdmissionCase& c = GetParam();
    const QString a = QStringLiteral("<params>") + (c.inA ? aParam(QStringLiteral("P"), c.aHidden) : QString())
                      + QStringLiteral("</params>");
    const QDomDocument doc = document(a);
    const auto rows = StepStartRows(doc.documentElement(), {bParam(QStringLiteral("p"), QStringLiteral("string"), c.bHidden)},
                                    noEvaluation);
    EXPECT_EQ(rows.size(), c.asked ? 1u : 0u) << c.name;
}

// The first three cases set the two sides against each other: "false" in the task is asked
// although the server hides it, and "true" is not asked although the server shows it. In the
// task's text only the word false, in either case, admits a parameter; 0, an empty element and a
// missing one do not. The server's flag counts in the last two cases alone.
INSTANTIATE_TEST_SUITE_P(
    Spellings, StepStartAdmission,
    ::testing::Values(AdmissionCase{"A false", true, "false", true, true},
                      AdmissionCase{"A FALSE in capitals", true, "FALSE", true, true},
                      AdmissionCase{"A true hides what B shows", true, "true", false, false},
                      AdmissionCase{"A 0 is not false", true, "0", false, false},
                      AdmissionCase{"A empty is not false", true, "", false, false},
                      AdmissionCase{"A without hidden is not false", true, nullptr, false, false},
                      AdmissionCase{"no A, B false", false, nullptr, false, true},
                      AdmissionCase{"no A, B hidden", false, nullptr, true, false}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in these names, and they must be
        // unique: "A 0 is not false" becomes A_0_is_not_false. The cast matters because isalnum is
        // undefined for a negative char.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// This reading is the reverse of the one that admits rows: here a parameter is hidden only by true
// or 1, and 0, an empty element or a missing one asks. So <hidden>0</hidden> takes the dialog
// path, while StepStartRows makes no row for it. One visible parameter among hidden ones is
// enough, and an empty list asks nothing.
TEST(StepStartDialogPath, TakenWhenAnyParameterIsNotHiddenByTheFlagReader)
{
    const struct {
        const char* xml;
        bool asks;
    } cases[] = {
        {"<params/>", false},
        {"<params><parameter><hidden>true</hidden></parameter><parameter><hidden>1</hidden></parameter></params>",
         false},
        {"<params><parameter><hidden>TRUE</hidden></parameter><parameter><hidden>false</hidden></parameter></params>",
         true},
        {"<params><parameter><hidden>0</hidden></parameter></params>", true},
        {"<params><parameter><hidden/></parameter></params>", true},
        {"<params><parameter><name>x</name></parameter></params>", true},
    };
    for (const auto& c : cases) {
        const QDomDocument d = document(QString::fromUtf8(c.xml));
        EXPECT_EQ(StepStartAsksParams(d.documentElement()), c.asks) << c.xml;
    }
}

// ---- Current texts -----------------------------------------------------------

TEST(StepStartCurrentText, ComesFromTheTaskElseFromTheServerWithExpressionsWorkedOut)
{
    // OwnExpr carries both a value and an expression; its flag TRUE, in capitals, must make the
    // expression win over "stale".
    const QDomDocument doc = document(QStringLiteral("<params>")
                                      + aParam(QStringLiteral("Own"), "false", QStringLiteral("mine"))
                                      + aParam(QStringLiteral("OwnExpr"), "false", QStringLiteral("stale"),
                                               QStringLiteral("current_date"), "TRUE")
                                      + QStringLiteral("</params>"));
    // The task has no parameter of this name, so the flag and the expression are both taken from
    // the server's entry.
    TStepParam fromServer = bParam(QStringLiteral("Server"), QStringLiteral("double"));
    fromServer.isExpression = true;
    fromServer.expression = QStringLiteral("1/4.0");
    // own is hidden here and has another value, yet the task's element decides both: the row is
    // asked and shows "mine". Plain exists only in this list and keeps its plain value 7.
    const std::vector<TStepParam> b{bParam(QStringLiteral("own"), QStringLiteral("string"), true, QStringLiteral("theirs")),
                                    bParam(QStringLiteral("ownexpr"), QStringLiteral("date")), fromServer,
                                    bParam(QStringLiteral("Plain"), QStringLiteral("integer"), false, QStringLiteral("7"))};
    // Records each expression handed to the evaluator, so the last check shows that only the two
    // flagged parameters were evaluated, once each and in row order.
    QStringList evaluated;
    const auto rows = StepStartRows(doc.documentElement(), b, [&](const QString& e) {
        evaluated << e;
        return e == u"current_date" ? TJValue::fromDateTime(QDateTime(QDate(2026, 12, 16), QTime(12, 0)))
                                    : TJValue(0.25);
    });
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].text, "mine");
    // The expected text is made by StepDateTimeText itself, so this pins that a date answer goes
    // through that function, not what its format is.
    EXPECT_EQ(rows[1].text, StepDateTimeText(QDateTime(QDate(2026, 12, 16), QTime(12, 0))));
    EXPECT_EQ(rows[2].text, "0.25");
    EXPECT_EQ(rows[3].text, "7");
    EXPECT_EQ(evaluated, QStringList({QStringLiteral("current_date"), QStringLiteral("1/4.0")}));
}

TEST(StepStartCurrentText, TypedAnswersBecomeTheirStoredText)
{
    EXPECT_EQ(StepEvaluatedText(TJValue()), "");
    EXPECT_EQ(StepEvaluatedText(TJValue(42)), "42");
    // 2 to the power of 40 does not fit in 32 bits, so a narrowing on the way would change the
    // digits.
    EXPECT_EQ(StepEvaluatedText(TJValue(qint64(1) << 40)), "1099511627776");
    EXPECT_EQ(StepEvaluatedText(TJValue(2.5)), "2.5");
    EXPECT_EQ(StepEvaluatedText(TJValue(QStringLiteral("текст"))), "текст");
    // Dates are stored as days counted from 30 December 1899, with the time as a part of the day:
    // the 31st is 1 and 06:00 adds 0.25.
    EXPECT_EQ(StepEvaluatedText(TJValue::fromDateTime(QDateTime(QDate(1899, 12, 31), QTime(6, 0)))), "1.25");
}

// ---- What OK writes ---------------------------------------------------------

TEST(StepStartStoredValue, EachTypeInItsEncoding)
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    // With useID the stored text is the first item of a dataset pair and the shown text is the
    // second: SMS gives 2. A text that is not in the dataset is stored as empty.
    TStepParam combo = bParam(QStringLiteral("c"), QStringLiteral("combobox"));
    combo.useID = true;
    combo.dataset = {{QStringLiteral("1"), QStringLiteral("USSD")}, {QStringLiteral("2"), QStringLiteral("SMS")}};
    // The row text is read by the Russian locale and stored independently of it: "1,5" becomes
    // "1.5". 16.12.2026 is day 46372, 06:00 adds a quarter, and a time alone is just the fraction,
    // 0.75 for 18:00. An empty number or time stays empty, and a modal's 0 is stored as empty too.
    // "String" shows that type names match in any case.
    const struct {
        TStepParam param;
        const char* row;
        const char* stored;
    } cases[] = {
        {bParam("s", "String"), "текст", "текст"},
        {bParam("i", "integer"), "12", "12"},
        {bParam("d", "double"), "1,5", "1.5"},
        {bParam("d", "double"), "", ""},
        {bParam("dt", "date"), "16.12.2026", "46372"},
        {bParam("dt", "datetime"), "16.12.2026 06:00:00", "46372.25"},
        {bParam("t", "time"), "18:00:00", "0.75"},
        {bParam("t", "time"), "", ""},
        {bParam("m", "modal"), "0", ""},
        {bParam("m", "modal"), "15", "15"},
        {bParam("l", "sqllist"), "1\r\n2", "1\r\n2"},
        {bParam("b", "checkbox"), "1", "1"},
        {combo, "SMS", "2"},
        {combo, "нет такого", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepStartStoredValue(c.param, QString::fromUtf8(c.row), ru), QString::fromUtf8(c.stored))
            << c.param.type.toStdString() << " " << c.row;
    // A try block instead of EXPECT_THROW, because the message is checked as well and must name
    // the type.
    try {
        StepStartStoredValue(bParam("x", "colour"), "red", ru);
        ADD_FAILURE() << "an unknown type passed";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Unknown field type colour (TfmStepParamDialog.btOkClick).");
    }
    // Text that is no number throws, unlike the empty text in the table above, which is accepted.
    EXPECT_THROW(StepStartStoredValue(bParam("d", "double"), "abc", ru), ConvertError);
}

// What the dialog shows must read back to the same stored text, or pressing OK without touching a
// row would change its value.
TEST(StepStartStoredValue, ShownTextsGoBackToWhatTheyCameFrom)
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(StepStartShownDouble(QStringLiteral("1234.5"), ru), "1234,5");
    EXPECT_EQ(StepStartStoredValue(bParam("d", "double"), StepStartShownDouble(QStringLiteral("1234.5"), ru), ru),
              "1234.5");
    // A whole day, 06:00 and noon: each must survive the way to the shown text and back without
    // losing the fraction.
    for (const char* serial : {"46372", "46372.25", "46372.5"})
        EXPECT_EQ(StepStartStoredValue(bParam("d", "datetime"),
                                       StepStartShownDateTime(QString::fromLatin1(serial), ru), ru),
                  QString::fromLatin1(serial));
    // With no fraction the time is left off, and the loop above shows that this shorter text still
    // reads back as 46372.
    EXPECT_EQ(StepStartShownDateTime(QStringLiteral("46372"), ru), "16.12.2026");
}

TEST(StepStartApply, AskedRowsTakeTheirValuesAndMissingParametersComeFromTheServer)
{
    QDomDocument doc = document(QStringLiteral("<params>")
                                + aParam(QStringLiteral("Kept"), "true", QStringLiteral("k"))
                                + aParam(QStringLiteral("ASKED"), "false", QStringLiteral("old"),
                                         QStringLiteral("expr"), "true")
                                + QStringLiteral("</params>"));
    // The task's text lacks this one, so StepStartApply has to build its element from the server's
    // value, expression and flag.
    TStepParam missing = bParam(QStringLiteral("Missing"), QStringLiteral("string"), true, QStringLiteral("def"));
    missing.expression = QStringLiteral("e");
    missing.isExpression = true;
    const std::vector<TStepParam> b{bParam(QStringLiteral("kept"), QStringLiteral("string"), false),
                                    bParam(QStringLiteral("asked"), QStringLiteral("string"), true), missing};
    // A QDomElement is a handle to the node in doc, so what StepStartApply writes through root
    // changes that tree in place.
    QDomElement root = doc.documentElement();
    // The values stand in the order of b, one for each entry; nullopt marks a parameter that was
    // not asked, which differs from an empty answer.
    StepStartApply(root, b, {std::nullopt, QStringLiteral("new"), std::nullopt});

    const QDomElement kept = StepValueElement(root, QStringLiteral("kept"));
    EXPECT_EQ(StepChildText(kept, "value"), "k");
    EXPECT_EQ(StepChildText(kept, "isExpression"), "false");
    const QDomElement asked = StepValueElement(root, QStringLiteral("asked"));
    EXPECT_EQ(StepChildText(asked, "value"), "new");
    // The flag must be cleared along with the new value: left at true, the expression would be
    // worked out again and hide what was typed. The expression itself stays.
    EXPECT_EQ(StepChildText(asked, "isExpression"), "0");
    EXPECT_EQ(StepChildText(asked, "expression"), "expr");
    const QDomElement added = StepValueElement(root, QStringLiteral("missing"));
    ASSERT_FALSE(added.isNull());
    EXPECT_EQ(added.tagName(), "parameter");
    EXPECT_EQ(StepChildText(added, "value"), "def");
    EXPECT_EQ(StepChildText(added, "expression"), "e");
    EXPECT_EQ(StepChildText(added, "isExpression"), "true");
    // Two elements updated in place and one added. A fourth would mean that ASKED was not
    // recognised as asked and got a second element.
    EXPECT_EQ(root.elementsByTagName(QStringLiteral("parameter")).size(), 3);
}

TEST(StepStartApply, ARequiredAskedParameterNeedsAValueAndAHiddenOneIsNotChecked)
{
    TStepParam required = bParam(QStringLiteral("Need"), QStringLiteral("modal"));
    required.caption = QStringLiteral("Организация");
    required.required = true;
    TStepParam hiddenRequired = bParam(QStringLiteral("Quiet"), QStringLiteral("string"), true);
    hiddenRequired.required = true;
    // The hidden one stands first and is required too, so an error that names the second shows
    // that the first was passed over.
    const std::vector<TStepParam> b{hiddenRequired, required};

    QDomDocument doc = document(QStringLiteral("<params/>"));
    QDomElement root = doc.documentElement();
    try {
        // An empty QString is an answer without a value and is refused; the nullopt before it is
        // no answer and is not checked.
        StepStartApply(root, b, {std::nullopt, QString()});
        ADD_FAILURE() << "an empty required value passed";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Укажите значение параметра \"Организация\".");
    }
    // A fresh document, so nothing the refused call may have left in the first can affect this
    // result.
    QDomDocument again = document(QStringLiteral("<params/>"));
    QDomElement root2 = again.documentElement();
    EXPECT_NO_THROW(StepStartApply(root2, b, {std::nullopt, QStringLiteral("3")}));
    EXPECT_EQ(StepChildText(StepValueElement(root2, QStringLiteral("need")), "value"), "3");
}

// ---- The log and the rows' colours ----------------------------------------

TEST(StepLogText, ControlCharactersStandForTabAndLineBreaks)
{
    // 8 becomes a tab, 11 a line feed and 12 a carriage return. They are joined as QChar because a
    // \x escape in the literal would take the following b, c or d as hex digits.
    const QString text = QStringLiteral("a") + QChar(8) + QStringLiteral("b") + QChar(11) + QStringLiteral("c")
                         + QChar(12) + QStringLiteral("d");
    EXPECT_EQ(StepLogText(text), "a\tb\nc\rd");
}

// All three cases go by the running flag first and the error text second. With neither, the colour
// is invalid, which in Qt means that none is set.
TEST(StepRowColor, RunningWinsOverAnError)
{
    EXPECT_EQ(TfmStepMonitor::stepRowColor(QStringLiteral("1"), QStringLiteral("сбой")), QColor(0xCC, 0xCC, 0xFF));
    EXPECT_EQ(TfmStepMonitor::stepRowColor(QStringLiteral("0"), QStringLiteral("сбой")), QColor(0xFF, 0xCC, 0xCC));
    EXPECT_FALSE(TfmStepMonitor::stepRowColor(QStringLiteral("0"), QString()).isValid());
}
