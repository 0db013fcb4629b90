// The address dialog as the point card's address button opens it, with the
// server's address service behind kernel request 1076 (the simulated
// register knows the demo's towns): a decoded address fills the parts and
// the line and is saved with the point; what the service cannot settle is
// told; a service out of reach leaves the fields alone.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/services/KernelKinds.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frCard.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/fmMain.h"
#include "reference/PointInterfaces.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"
#include "trade/fiscal/fmAddressDialog.h"
#include "trade/tests/TradeSuite.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

// Drives a modal dialog from inside its own event loop and checks what it shows, what it asks and
// what reaches the database. Each test opens a point card and hands a callback to onAddressButton,
// which presses the row button and runs the callback on the live dialog. Answers to the prompts
// must be queued on the shared prompt before the click that asks, and the recorded questions are
// checked after the dialog has closed. Widget values are copied into locals or checked within the
// callback, because the dialog is at hand only there.
ZX_SUITE_LABELS(AddressDialogEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QString addressQ(const char* utf8)
{
    // Keeps the Cyrillic literals intact by reading them as UTF-8; the results are compared with
    // widget texts and database values.
    return QString::fromUtf8(utf8);
}

// Every part the dialog shows, "name/type" pairs joined by "|".
QString shownParts(const TfmAddressDialog& d)
{
    // The order here is what the expected literals of the tests are written against, so a moved or
    // added part changes them all. An empty pair still leaves its slash: in "125009|г.
    // Москва/77|/|/|/|Тверская/ул|..." the three bare slashes are area, city and settlement.
    return QStringList{d.edPostalCode->text(),
                       d.cbRegion->currentText() + u'/' + d.cbRegionCode->currentText(),
                       d.edArea->text() + u'/' + d.edAreaType->text(),
                       d.edCity->text() + u'/' + d.edCityType->text(),
                       d.edSettlement->text() + u'/' + d.edSettlementType->text(),
                       d.edStreet->text() + u'/' + d.edStreetType->text(),
                       d.edHouse->text() + u'/' + d.edHouseType->text(),
                       d.edBlock->text() + u'/' + d.edBlockType->text(),
                       d.edFlat->text() + u'/' + d.edFlatType->text(),
                       d.edLatitude->text() + u'/' + d.edLongitude->text()}
        .join(u'|');
}

class AddressDialogEndToEnd : public TradeSuite {
public:
    // Points are saved and the address service is switched off: a server of its own.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults")}); }

protected:
    void TearDown() override
    {
        // The server is shared by the whole suite, so a fault armed by one test has to be cleared
        // before the next one runs.
        ControlServer(admin, {QStringLiteral("clear")});
        // The opener set by a test captures that test's local list by reference, so it must not
        // outlive the test.
        setMapOpener(nullptr);
        TradeSuite::TearDown();
    }

    // Presses the address button of the point card's page "Параметры" and
    // runs act on the dialog it opens; a dialog act leaves open is closed
    // as it stands, without its question.
    static void onAddressButton(TfmCard& card, const std::function<void(TfmAddressDialog&)>& act)
    {
        // A fatal assertion leaves only this helper, not the calling test, so the caller may go on
        // without act having run.
        auto* page = qobject_cast<TfrCard*>(card.findFrameByPage(TPointInterfaces::pageParams()));
        ASSERT_TRUE(page);
        const int row = page->cardEdit->inspectorModel()->findRowByFieldName(QStringLiteral("address"));
        ASSERT_GE(row, 0);
        bool shown = false;
        // Queued before the click because rowButtonClick blocks while the modal dialog is up; the
        // timer fires in the dialog's own event loop. The references to shown and act hold because
        // this function is still on the stack then.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TfmAddressDialog*>(QApplication::activeModalWidget());
            // With no dialog up, shown stays false and the expectation after the click reports it.
            if (!d)
                return;
            shown = true;
            act(*d);
            // Ends the modal loop so that rowButtonClick can return. An act that has already
            // closed the dialog through a button skips this.
            if (d->isVisible())
                d->done(QDialog::Rejected);
        });
        page->rowButtonClick(row, 0);
        EXPECT_TRUE(shown) << "the address dialog came up";
    }
    QString pointValue(int id, const char* expression)
    {
        // The expression is pasted in as SQL text, so it may join several columns, but it must be
        // Latin-1 and hold no %1-style marker, which the second arg would replace.
        return value(QStringLiteral("select %1 from tbPoint where id = %2").arg(QLatin1String(expression)).arg(id));
    }
};

} // namespace

TEST_F(AddressDialogEndToEnd, ADecodedAddressFillsEveryPartReplacesTheLineAndIsSavedWithThePoint)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("75"));
    ASSERT_TRUE(card);
    QString title, parts, line;
    QList<QUrl> maps;
    // Records the address instead of passing it on, so the test can inspect the link that was
    // asked for.
    setMapOpener([&](const QUrl& url) { maps << url; });
    onAddressButton(*card, [&](TfmAddressDialog& d) {
        title = d.windowTitle();
        EXPECT_EQ(d.edAddress->toPlainText(), addressQ("Москва г, Алтуфьевское ш, дом 1"));
        d.edAddress->setPlainText(addressQ("Москва, Тверская 7, 15"));
        // Yes accepts the recognised line, which is why edAddress is read only after the click.
        prompt.answer(idYes);
        d.btFillParts->click();
        parts = shownParts(d);
        line = d.edAddress->toPlainText();
        // Emits the label's signal directly in place of a mouse click, while the dialog is still
        // open.
        d.lbMap->linkActivated(QStringLiteral("map"));
        d.btOk->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(title, addressQ("Адрес"));
    EXPECT_EQ(parts, addressQ("125009|г. Москва/77|/|/|/|Тверская/ул|7/д|/|15/кв|55.757718/37.611347"));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::YesNo);
    EXPECT_EQ(prompt.lastQuestion().text, addressQ("Установить распознанный адрес в поле \"Адрес одной строкой\"?"));
    EXPECT_EQ(line, addressQ("125009, г. Москва, ул. Тверская, д. 7, кв. 15"));
    ASSERT_EQ(maps.size(), 1);
    // The link puts longitude first, the reverse of the fields: 55.757718/37.611347 becomes
    // ll=37.611347%2C55.757718, where %2C is the encoded comma.
    EXPECT_TRUE(maps[0].toEncoded().contains("ll=37.611347%2C55.757718")) << maps[0].toEncoded().toStdString();

    // Pressing OK is followed by applying the card; the database is read only after that.
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(pointValue(75, "address"), addressQ("125009, г. Москва, ул. Тверская, д. 7, кв. 15"));
    // In SQL, joining with a null gives null, so this also proves that none of the nine columns is
    // null.
    EXPECT_EQ(pointValue(75, "address_postalCode || '|' || address_region || '|' || address_regionCode || '|' || "
                             "address_street || ' ' || address_streetType || '|' || address_house || ' ' || "
                             "address_houseType || '|' || address_flat || ' ' || address_flatType"),
              addressQ("125009|г. Москва|77|Тверская ул|7 д|15 кв"));
    // These parts may be null, hence coalesce; an empty result means that all three are blank.
    EXPECT_EQ(pointValue(75, "coalesce(address_city, '') || coalesce(address_area, '') || coalesce(address_block, '')"),
              QString());
    // The cast fixes six decimals, so the comparison as text doesn't depend on how the column
    // stores the number.
    EXPECT_EQ(pointValue(75, "cast(latitude as numeric(9, 6)) || ' ' || cast(longitude as numeric(9, 6))"),
              addressQ("55.757718 37.611347"));
    EXPECT_TRUE(main.close());
}

TEST_F(AddressDialogEndToEnd, WhatTheServiceCannotSettleIsToldAndTheLineStays)
{
    // An empty street means the field must be blank; coordinates are latitude and longitude joined
    // by a slash, so "/" means both are blank.
    struct TCase {
        const char* typed;
        TPromptKind kind;
        const char* message;
        const char* street;
        const char* coordinates;
    };
    // A partial result still fills what was found: house 99 is unknown, yet the street and a
    // position appear, the same position as in the row where only the street is settled.
    const TCase cases[] = {
        // No position at all: the service's 0, 0 is not shown.
        {"Мира 3", TPromptKind::Info, "Адрес задан неоднозначно, существуют альтернативные варианты.", "", "/"},
        {"Москва, Тверская 99", TPromptKind::Info, "Дом не найден в базе данных ФИАС.", "Тверская",
         "55.760186/37.608617"},
        {"Москва, Ленинградский 5", TPromptKind::Warning, "Не удалось распознать адрес.", "", "55.755864/37.617698"},
        {"Москва, Тверская, подъезд 4", TPromptKind::Info, "Часть адреса (подъезд 4) не распознана.", "Тверская",
         "55.760186/37.608617"},
    };
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("74"));
    ASSERT_TRUE(card);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // Drops the previous case's question, so the count of one below belongs to this case
        // alone.
        prompt.clear();
        onAddressButton(*card, [&](TfmAddressDialog& d) {
            d.edAddress->setPlainText(addressQ(c.typed));
            d.btFillParts->click();
            EXPECT_EQ(d.edAddress->toPlainText(), addressQ(c.typed));
            EXPECT_EQ(d.edStreet->text(), addressQ(c.street));
            EXPECT_EQ(d.edLatitude->text() + u'/' + d.edLongitude->text(), addressQ(c.coordinates));
        });
        // Exactly one question means that only the message came up, with no offer to replace the
        // line; that is why no answer is queued here.
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(prompt.lastQuestion().kind, c.kind);
        EXPECT_EQ(prompt.lastQuestion().text, addressQ(c.message));
    }
    // Each dialog was left open by its callback and rejected by the helper, so four fills in a row
    // must not have put the card into editing.
    EXPECT_FALSE(card->table.isEditing());
    EXPECT_TRUE(main.close());
}

TEST_F(AddressDialogEndToEnd, AServiceOutOfReachIsNamedAndLeavesEveryFieldAsItWas)
{
    const QString host = QString::fromLatin1(kernel::kAddressServiceHost);
    // Pairs the error text the server is told to send with the text the user must see. A text
    // naming the service host gets the dialog's own wording.
    const std::pair<QString, QString> failures[] = {
        {host, addressQ("Не удаётся подключиться к базе данных ФИАС.")},
        // Another failure is shown as the server words it.
        {addressQ("Сервис адресов перегружен, повторите позже"), addressQ("Сервис адресов перегружен, повторите позже")},
    };
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("74"));
    ASSERT_TRUE(card);
    for (const auto& [text, shown] : failures) {
        SCOPED_TRACE(text.toStdString());
        prompt.clear();
        // Armed on each pass, since times=1 covers a single request, and before the dialog opens,
        // so that the fill runs into it.
        ControlServer(admin, {QStringLiteral("fail,kind=1076,times=1,text=") + text});
        QString before, after;
        onAddressButton(*card, [&](TfmAddressDialog& d) {
            d.edAddress->setPlainText(addressQ("Мытищи, Олимпийский 50"));
            // Taken after the line is typed but before the click, so any difference from after
            // comes from the failed fill.
            before = shownParts(d);
            d.btFillParts->click();
            after = shownParts(d);
            EXPECT_EQ(d.edAddress->toPlainText(), addressQ("Мытищи, Олимпийский 50"));
        });
        EXPECT_EQ(before, addressQ("141006|Московская/|/|Мытищи/г|/|Олимпийский/пр-кт|50/дом|/|/|55.91135/37.738512"));
        EXPECT_EQ(after, before);
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
        EXPECT_EQ(prompt.lastQuestion().text, shown);
    }
    EXPECT_TRUE(main.close());
}

TEST_F(AddressDialogEndToEnd, CancelOnAModifiedDialogAsksAndNoLeavesThePointAsItWas)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("72"));
    ASSERT_TRUE(card);
    bool stayedOpen = false, closed = false;
    // Three questions are expected in order: replacing the line, then saving twice. Cancel at the
    // first save question keeps the dialog open, No at the second closes it.
    onAddressButton(*card, [&](TfmAddressDialog& d) {
        d.edAddress->setPlainText(addressQ("Мытищи, ул Мира 3"));
        prompt.answer(idYes); // take the recognised line
        d.btFillParts->click();
        EXPECT_EQ(d.edAddress->toPlainText(), addressQ("141009, Московская обл., г. Мытищи, ул. Мира, д. 3"));
        EXPECT_TRUE(d.isModified());
        prompt.answer(idCancel);
        d.btCancel->click();
        stayedOpen = d.isVisible();
        prompt.answer(idNo);
        d.btCancel->click();
        closed = !d.isVisible();
    });
    // The first flag was read between the two presses of btCancel, so it tells Cancel's effect
    // apart from No's.
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(closed);
    ASSERT_EQ(prompt.questions().size(), 3);
    EXPECT_EQ(prompt.questions()[1].kind, TPromptKind::YesNoCancel);
    EXPECT_EQ(prompt.questions()[1].text, addressQ("Сохранить изменения?"));
    EXPECT_EQ(prompt.questions()[2].text, addressQ("Сохранить изменения?"));
    // The fill had changed the dialog to ул. Мира, д. 3, so the old street and line in the card's
    // table show that nothing was carried over.
    EXPECT_FALSE(card->table.isEditing());
    EXPECT_EQ(CellText(card->table, "address_street"), addressQ("Тверская"));
    EXPECT_EQ(CellText(card->table, "address"), addressQ("125009, Москва г, Тверская ул, дом 7"));
    EXPECT_TRUE(main.close());
}
