// How the terminals' events are shown and narrowed down, and what the
// terminal card works out of its record, without a server.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "fleet/terminal/TerminalEvents.h"
#include "fleet/terminal/TerminalInterfaces.h"
#include "fleet/terminal/fmTerminalLogFilterDialog.h"
#include "testsupport/SuiteLabels.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QSet>
#include <QToolButton>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(TerminalEvents, "unit");

using namespace zx;

namespace {

const QString kTeSales = QStringLiteral("61, 63, 62, 65, 45, 46, 47, 66, 70, 67, 71, ");

// An events table of the given ids, a null for -1.
void teFill(TDataSet& t, const QList<int>& ids)
{
    t.addField(QStringLiteral("id"), TFieldType::Integer);
    t.addField(QStringLiteral("event_id"), TFieldType::Integer);
    t.open();
    int n = 0;
    for (int id : ids) {
        t.append();
        t.fieldByName(QStringLiteral("id"))->setAsInteger(++n);
        if (id >= 0)
            t.fieldByName(QStringLiteral("event_id"))->setAsInteger(id);
        t.post();
    }
}

QList<int> teShown(TDataSet& t)
{
    QList<int> ids;
    for (int i = 0; i < t.recordCount(); ++i) {
        TField* f = t.fieldByName(QStringLiteral("event_id"));
        ids << (f->isNullAt(t.recordAt(i)) ? -1 : int(f->intAt(t.recordAt(i))));
    }
    return ids;
}

} // namespace

// ---- The filter text and the record filter

TEST(TerminalEvents, EachMaskGivesItsFilterText)
{
    const struct {
        int mask;
        QString text;
    } cases[] = {
        {0, QStringLiteral("event_id = 0")},
        {1, QStringLiteral("event_id in ( 51, 52, 44, 0)")},
        {9, QStringLiteral("event_id in ( 51, 52, 44, ") + kTeSales + QStringLiteral("0)")},
        {32, QStringLiteral("not (event_id in ( 51, 52, 44, 32, 33, 101, 102, 103, ") + kTeSales
                 + QStringLiteral("31, 72, 73, 74, 0))")},
        // "Прочее" with the power: the other four groups are what fails.
        {34, QStringLiteral("not (event_id in ( 51, 52, 44, 101, 102, 103, ") + kTeSales
                 + QStringLiteral("31, 72, 73, 74, 0))")},
        {63, QString()},
        {65535, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(TfmTerminalLogFilterDialog::getFilterText(c.mask), c.text);
    }
}

TEST(TerminalEvents, AStoredMaskThatIsNoWholeNumberFallsBackToAllGroups)
{
    const struct {
        QVariant setting;
        int mask;
    } cases[] = {
        {QVariant(), kDefaultEventsFilterMask},
        {QVariant(QString()), kDefaultEventsFilterMask},
        {QVariant(QStringLiteral("abc")), kDefaultEventsFilterMask},
        {QVariant(QStringLiteral("8x")), kDefaultEventsFilterMask},
        {QVariant(QStringLiteral("-3")), kDefaultEventsFilterMask},
        {QVariant(QStringLiteral("99999999999999")), kDefaultEventsFilterMask},
        {QVariant(QStringLiteral(" 8 ")), 8},
        {QVariant(0), 0},
        {QVariant(9), 9},
        {QVariant(65535), 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.toString().toStdString());
        EXPECT_EQ(eventsFilterMaskOf(c.setting), c.mask);
    }
}

TEST(TerminalEvents, TheRecordFilterMatchesWholeIdsOnly)
{
    const QString state = TfmTerminalLogFilterDialog::getFilterText(1);
    const QString stateAndSales = TfmTerminalLogFilterDialog::getFilterText(9);
    const QString other = TfmTerminalLogFilterDialog::getFilterText(32);
    const struct {
        const char* id;
        bool inStateAndSales, inOther;
    } cases[] = {
        {"5", false, true},   // 5 is no 51, nor is the closing 0 an event
        {"44", true, false},  {"51", true, false}, {"61", true, false}, {"1", false, true},
        {"999", false, true}, {"0", false, true},  {"", false, true}, // a null kind belongs to no group
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(terminalLogFilterRecord(stateAndSales, QLatin1String(c.id)), c.inStateAndSales);
        EXPECT_EQ(terminalLogFilterRecord(other, QLatin1String(c.id)), c.inOther);
        EXPECT_TRUE(terminalLogFilterRecord(QString(), QLatin1String(c.id)));
    }
    EXPECT_FALSE(terminalLogFilterRecord(state, QStringLiteral("5")));
    // Only a lower-case "not " turns the list round.
    EXPECT_FALSE(terminalLogFilterRecord(QStringLiteral("NOT (event_id in ( 5, 0))"), QStringLiteral("7")));
}

TEST(TerminalEvents, TheTableHidesWhatTheMaskLeavesOutAndKeepsItsText)
{
    TDataSet t;
    teFill(t, {44, 51, 52, 61, 32, 101, 72, 1, 54, 87, 999, -1});
    setEventsFilter(t, 8);
    EXPECT_EQ(teShown(t), (QList<int>{61}));
    EXPECT_EQ(eventsFilterText(t), TfmTerminalLogFilterDialog::getFilterText(8));
    setEventsFilter(t, 32);
    EXPECT_EQ(teShown(t), (QList<int>{1, 54, 87, 999, -1}));
    setEventsFilter(t, 65535);
    EXPECT_EQ(t.recordCount(), 12);
    EXPECT_EQ(eventsFilterText(t), QString());
}

// ---- Icons

TEST(TerminalEvents, ThirtyKindsHaveIconsInTheirOrderAndNoOtherHas)
{
    const QList<int>& values = terminalEventImageValues();
    ASSERT_EQ(values.size(), 30);
    EXPECT_EQ(values.mid(0, 15), (QList<int>{1, 2, 3, 4, 31, 32, 33, 51, 52, 101, 102, 103, 61, 63, 62}));
    EXPECT_EQ(values.mid(15), (QList<int>{65, 45, 46, 47, 53, 54, 66, 67, 87, 70, 71, 88, 72, 73, 74}));
    EXPECT_EQ(QSet<int>(values.begin(), values.end()).size(), 30);
    ASSERT_EQ(imTerminalLog().size(), 30);
    QList<QImage> looks;
    for (const QIcon& icon : imTerminalLog()) {
        ASSERT_FALSE(icon.isNull());
        const QImage look = icon.pixmap(16, 16).toImage();
        EXPECT_FALSE(looks.contains(look)) << "every kind looks its own";
        looks << look;
    }
    EXPECT_FALSE(values.contains(44)) << "44 shows as 51 or 52";
    EXPECT_EQ(terminalEventImageExpression(),
              QStringLiteral("case when Main.event_id = 44 then  case when Main.event_descr > '' then 51 else 52 end "
                             "else  Main.event_id end"));
}

TEST(TerminalEvents, TheFilterGlyphHoldsTheChosenGroupsTwentyPixelsApart)
{
    const struct {
        int mask;
        int width;
    } cases[] = {{1, 16}, {9, 36}, {32, 16}, {31, 96}, {62, 96}, {0, 0}, {63, 0}, {65535, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        const QPixmap glyph = eventsFilterGlyph(c.mask);
        EXPECT_EQ(glyph.isNull() ? 0 : glyph.width(), c.width);
        if (!glyph.isNull())
            EXPECT_EQ(glyph.height(), 16);
    }
    // Mask 9: the state group's icon at 0, the sales group's at 20.
    const QImage strip = eventsFilterGlyph(9).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage state = eventGroupIcon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage sales = eventGroupIcon(3).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(strip.copy(0, 0, 16, 16), state);
    EXPECT_EQ(strip.copy(20, 0, 16, 16), sales);
}

TEST(TerminalEvents, TheFilterButtonShowsTheGroupsOrItsCaption)
{
    QPushButton button(QStringLiteral("Фильтрация"));
    button.resize(80, 24);
    const int expectedWidth = qMax(button.fontMetrics().horizontalAdvance(QStringLiteral("Фильтрация")), 100) + 48;
    TfmTerminalLogFilterDialog::showFilterButton(&button, 9);
    EXPECT_EQ(button.text(), QString());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Фильтрация"));
    EXPECT_EQ(button.iconSize(), QSize(36, 16));
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_EQ(button.width(), expectedWidth);
    for (int all : {63, 65535}) {
        TfmTerminalLogFilterDialog::showFilterButton(&button, all);
        EXPECT_EQ(button.text(), QStringLiteral("Фильтрация"));
        EXPECT_TRUE(button.icon().isNull());
        EXPECT_EQ(button.width(), expectedWidth);
    }
    TfmTerminalLogFilterDialog::showFilterButton(nullptr, 9); // a page without the button
}

// ---- The dialog

TEST(TerminalEvents, TheDialogsButtonsHoldTheMask)
{
    TfmTerminalLogFilterDialog dialog;
    for (int mask = 0; mask < 64; ++mask) {
        dialog.setMask(mask);
        ASSERT_EQ(dialog.getMask(), mask);
    }
    dialog.setMask(65535);
    EXPECT_EQ(dialog.getMask(), 63);
    dialog.setAllGroups(false);
    EXPECT_EQ(dialog.getMask(), 0);
    dialog.Image2->click();
    EXPECT_EQ(dialog.getMask(), 63);
    dialog.Image1->click();
    EXPECT_EQ(dialog.getMask(), 0);
    dialog.btSale->click();
    dialog.btVmState->click();
    EXPECT_EQ(dialog.getMask(), 9);
}

TEST(TerminalEvents, ApplyingNoGroupIsRefusedAndTheDialogStays)
{
    TfmTerminalLogFilterDialog dialog;
    dialog.setAllGroups(false);
    try {
        dialog.apply();
        FAIL() << "no group was chosen";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Выберите хотя бы один из типов событий."));
    }
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isHidden() && dialog.result() == QDialog::Accepted);
    dialog.btPower->click();
    dialog.apply();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.getMask(), 2);
}

TEST(TerminalEvents, AQuickChoicePressesItsGroupAloneAndApplies)
{
    for (int group = 0; group < kEventGroupCount; ++group) {
        SCOPED_TRACE(group);
        TfmTerminalLogFilterDialog dialog;
        dialog.setMask(63);
        dialog.quickButtons[group]->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.getMask(), 1 << group);
    }
    TfmTerminalLogFilterDialog dialog;
    dialog.setMask(0);
    dialog.btClearFilter->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.getMask(), 63);

    TfmTerminalLogFilterDialog escaped;
    escaped.setMask(4);
    escaped.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&escaped, &escape);
    EXPECT_EQ(escaped.result(), QDialog::Rejected);
    EXPECT_EQ(escaped.getMask(), 4);
}

// ---- The terminal card's own rules

TEST(TerminalEvents, VersionTextsFollowEachPreference)
{
    const struct {
        const char* preferred; // nullptr: null
        const char* state;
    } prefs[] = {{nullptr, "обновление отключено"},
                 {"", "обновление отключено"},
                 {"0", "автоматическая установка последней версии"},
                 {"3.15", "принудительная установка версии 3.15"}};
    const struct {
        const char* board;
        const char* expected; // the board text with the module's preference "6.1" and the board's "0"
    } boards[] = {{"3.0", "6.02 (автоматическая установка последней версии)"},
                  {"3.00", "6.02 (принудительная установка версии 6.1)"},
                  {"", ""}};
    for (const auto& p : prefs)
        for (const auto& b : boards) {
            SCOPED_TRACE(QStringLiteral("%1 / %2").arg(p.preferred ? p.preferred : "null", b.board).toStdString());
            TDataSet t;
            for (const char* f : {"software_version", "preffered_sw_version", "bc_hardware_version",
                                  "bc_firmware_version", "preffered_bc_sw_version", "preffered_pm_sw_version",
                                  "qr_firmware_version", "preffered_qr_sw_version"})
                t.addField(QLatin1String(f), TFieldType::String, 50);
            t.open();
            t.append();
            const auto put = [&](const char* f, const char* v) {
                if (v)
                    t.fieldByName(QLatin1String(f))->setAsString(QString::fromUtf8(v));
            };
            put("software_version", "3.100");
            put("preffered_sw_version", p.preferred);
            put("bc_hardware_version", b.board);
            put("bc_firmware_version", "6.02");
            put("preffered_bc_sw_version", "0");
            put("preffered_pm_sw_version", "6.1");
            put("preffered_qr_sw_version", p.preferred);
            t.post();
            const TTerminalVersionTexts texts = terminalVersionTexts(t);
            EXPECT_EQ(texts.software, QStringLiteral("3.100 (") + QString::fromUtf8(p.state) + u')');
            EXPECT_EQ(texts.board, QString::fromUtf8(b.expected));
            // Also without a QR display.
            EXPECT_EQ(texts.qr, QStringLiteral(" (") + QString::fromUtf8(p.state) + u')');
        }
}

TEST(TerminalEvents, BoardActionsFollowTheConfiguredBoards)
{
    const struct {
        bool gpio;
        const char* bc;
        bool ns, qr, cellvm;
        const char* expected;
    } cases[] = {
        {true, "3.0", false, false, false, "Перезагрузить Bianchi Control"},
        {true, "3.00", false, false, false, "Перезагрузить платёжный модуль"},
        {true, "", false, false, false, "Перезагрузить платёжный модуль"},
        {false, "3.0", false, false, false, ""},
        {false, "3.5", true, true, true,
         "Перезагрузить Nuova Simonelli Control; Перезагрузить QR-дисплей; Настройки постамата"},
        {true, "3.0", true, false, true,
         "Перезагрузить Bianchi Control; Перезагрузить Nuova Simonelli Control; Настройки постамата"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const QStringList actions = terminalBoardActions(c.gpio, QString::fromUtf8(c.bc), c.ns, c.qr, c.cellvm);
        EXPECT_EQ(actions.join(QStringLiteral("; ")), QString::fromUtf8(c.expected));
        for (const QString& a : actions)
            EXPECT_TRUE(terminalBoardActionCaptions().contains(a)) << "the refresh removes it first";
    }
}

TEST(TerminalEvents, TheHandedOverDayIsADayNumberOrNothing)
{
    const QDateTime evening(QDate(2026, 12, 13), QTime(23, 59, 58));
    const int day = terminalEventDayNumber(evening);
    EXPECT_EQ(day, 46369);
    EXPECT_EQ(terminalEventDay(day), QDate(2026, 12, 13));
    EXPECT_EQ(terminalEventDay(QStringLiteral(" 46369 ")), QDate(2026, 12, 13));
    for (const QVariant& bad : {QVariant(), QVariant(QStringLiteral("вчера")), QVariant(QStringLiteral("12.5")),
                                QVariant(QStringLiteral("-3")), QVariant(QStringLiteral("99999999999"))}) {
        SCOPED_TRACE(bad.toString().toStdString());
        EXPECT_FALSE(terminalEventDay(bad).has_value());
    }
}
