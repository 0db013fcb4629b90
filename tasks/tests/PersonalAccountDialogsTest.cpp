// The customer account's dialogs without a server: the requisites dialog's
// type switch, address fill, saving and its close question; the amount
// capped on OK; the export dialog's questions and files; the header's
// button widths.

#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "tasks/account/fmPersonalAccount.h"
#include "tasks/account/fmPersonalAccountExport.h"
#include "tasks/account/fmPersonalAccountInvoiceAmount.h"
#include "tasks/account/fmPersonalAccountSettings.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QCheckBox>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zx;

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

TAccountFields firm()
{
    return {{U("pa_isLegalPerson"), U("1")},
            {U("pa_firm"), U("ООО \"Вендинг\"")},
            {U("pa_inn"), U("7716")},
            {U("pa_legalAddress"), U("Москва, Уржумская 14")},
            {U("pa_postAddress"), U("")},
            {U("pa_factAddress"), U("")},
            {U("pa_phone"), U("+7495")},
            {U("pa_mail"), U("a@b.ru")},
            {U("pa_passportDate"), U("")},
            {U("client_id"), U("7")}};
}

} // namespace

// ---- Requisites -----------------------------------------------------------------------

TEST(PersonalAccountSettingsDialog, SwitchingTheTypeCarriesTheSharedFieldsAndMarksItDirty)
{
    TAccountFields reg = firm();
    TfmPersonalAccountSettings d(reg, {});
    EXPECT_TRUE(d.isLegal());
    EXPECT_FALSE(d.dirty());
    d.edPhone->setText(U("+7 999"));
    d.setLegal(false);
    EXPECT_FALSE(d.isLegal());
    EXPECT_TRUE(d.dirty());
    EXPECT_EQ(d.edPhone1->text(), U("+7 999"));
    EXPECT_EQ(d.edMail1->text(), U("a@b.ru"));
    EXPECT_EQ(d.edLegalAddress1->toPlainText(), U("Москва, Уржумская 14"));
    d.edMail1->setText(U("c@d.ru"));
    d.setLegal(true);
    EXPECT_EQ(d.edMail->text(), U("c@d.ru"));

    // There and back without an edit still asks on closing; Cancel keeps it.
    TAccountFields again = firm();
    TfmPersonalAccountSettings back(again, {});
    back.setLegal(false);
    back.setLegal(true);
    EXPECT_TRUE(back.dirty());
    TScriptedPrompt answers{idCancel};
    TPromptServiceScope scope(&answers);
    back.show();
    EXPECT_FALSE(back.close());
    EXPECT_EQ(answers.lastQuestion().text, U("Сохранить изменения настроек?"));
    answers.answer(idNo);
    EXPECT_TRUE(back.close());
    EXPECT_EQ(FieldText(again, U("pa_isLegalPerson")), U("1"));
}

TEST(PersonalAccountSettingsDialog, LeavingAnAddressFillsTheBlankOnes)
{
    TAccountFields reg = firm();
    TfmPersonalAccountSettings d(reg, {});
    d.edFactAddress->setPlainText(U("Склад, Мытищи"));
    d.addressLeft(d.edLegalAddress);
    EXPECT_EQ(d.edFactAddress->toPlainText(), U("Склад, Мытищи")); // not blank: kept
    EXPECT_EQ(d.edPostAddress->toPlainText(), U("Москва, Уржумская 14"));
    d.edPostAddress->clear();
    d.addressLeft(d.edFactAddress);
    EXPECT_EQ(d.edPostAddress->toPlainText(), U("Склад, Мытищи"));
    d.edLegalAddress1->setPlainText(U("Тула"));
    d.edPostAddress1->clear();
    d.addressLeft(d.edLegalAddress1);
    EXPECT_EQ(d.edPostAddress1->toPlainText(), U("Тула"));
    // A blank address fills nothing.
    d.edPostAddress->clear();
    d.edFactAddress->setPlainText(U("  "));
    d.addressLeft(d.edFactAddress);
    EXPECT_TRUE(d.edPostAddress->toPlainText().isEmpty());
}

TEST(PersonalAccountSettingsDialog, SavingWritesThePageOfTheChosenTypeAndAnErrorKeepsTheDialog)
{
    TAccountFields reg = firm();
    int saves = 0;
    bool refuse = false;
    TfmPersonalAccountSettings d(reg, [&] {
        ++saves;
        if (refuse)
            throw Error(U("Поле \"pa_inn\" длиннее 20 знаков."));
    });
    d.setLegal(false);
    d.edFIO->setText(U("Иванов Иван Иванович"));
    d.edPhone1->setText(U("+7 900"));
    d.edPassportNo->setText(U("4510 123456"));
    d.edPassportDate->setDate(QDate(2015, 4, 1));
    ASSERT_TRUE(d.save());
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(d.dirty());
    EXPECT_EQ(FieldText(reg, U("pa_isLegalPerson")), U("0"));
    EXPECT_EQ(FieldText(reg, U("pa_phone")), U("+7 900"));
    EXPECT_EQ(FieldText(reg, U("pa_fio")), U("Иванов Иван Иванович"));
    EXPECT_EQ(FieldText(reg, U("pa_passportDate")), U("2015-04-01"));
    // The firm's own fields go whatever the type.
    EXPECT_EQ(FieldText(reg, U("pa_inn")), U("7716"));

    TAccountFields empty = firm();
    TfmPersonalAccountSettings noDate(empty, {});
    ASSERT_TRUE(noDate.save());
    EXPECT_EQ(FieldText(empty, U("pa_passportDate")), QString());

    refuse = true;
    TScriptedPrompt answers{idOk};
    TPromptServiceScope scope(&answers);
    d.edINN->setText(QString(20, QLatin1Char('9')));
    d.okClick();
    EXPECT_EQ(d.result(), 0) << "closed after a refused save";
    EXPECT_EQ(FieldText(reg, U("pa_inn")), U("7716")) << "a refused save left its values";
    EXPECT_TRUE(answers.lastQuestion().text.contains(U("pa_inn")));
}

// ---- Amount ---------------------------------------------------------------------------

TEST(PersonalAccountAmountDialog, StartsAtAThousandInStepsOfAThousandAndCapsOnOk)
{
    TfmPersonalAccountInvoiceAmount d;
    EXPECT_EQ(d.edAmount->value(), 1000);
    EXPECT_EQ(d.edAmount->singleStep(), 1000);
    EXPECT_EQ(d.edAmount->minimum(), 1);
    d.edAmount->setValue(20000);
    d.okClick();
    EXPECT_EQ(d.amount(), 15000);
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
}

// ---- Export ---------------------------------------------------------------------------

namespace {

TPreparedReport twoPages()
{
    TPreparedReport r;
    for (int i = 0; i < 2; ++i) {
        TPreparedPage p;
        p.width = 60;
        p.height = 40;
        TPreparedText t;
        t.rect = QRectF(5, 5, 50, 10);
        t.text = U("Страница %1").arg(i + 1);
        p.items.push_back(t);
        r.pages.push_back(p);
    }
    return r;
}

} // namespace

TEST(PersonalAccountExportDialog, AMissingFolderIsMadeOnOkAndAnExistingFileAskedAbout)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int opened = 0;
    TfmPersonalAccountExport::shellOpen() = [&](const QString&) { ++opened; };
    TScriptedPrompt answers;
    TPromptServiceScope scope(&answers);
    TfmPersonalAccountExport d(nullptr, U(" Акт 1 "), [] { return twoPages(); });
    d.edFolder->setText(dir.filePath(U("новая/папка")));
    d.cbOpenAfterExport->setChecked(true);

    answers.answer(idCancel); // no folder made: the dialog stays
    EXPECT_FALSE(d.okClick());
    EXPECT_FALSE(QDir(dir.filePath(U("новая/папка"))).exists());
    answers.answer(idOk);
    ASSERT_TRUE(d.okClick());
    const QString pdf = dir.filePath(U("новая/папка/Акт 1.pdf"));
    EXPECT_EQ(d.target(), pdf);
    EXPECT_TRUE(QFileInfo::exists(pdf));
    EXPECT_EQ(opened, 1);

    answers.answer(idCancel); // the file is there: not overwritten
    EXPECT_FALSE(d.okClick());
    EXPECT_EQ(answers.lastQuestion().text, U("Файл \"%1\" уже существует. Перезаписать файл?").arg(pdf));
    EXPECT_EQ(opened, 1);
    TfmPersonalAccountExport::shellOpen() = [](const QString&) {};
}

TEST(PersonalAccountExportDialog, RefusedNamesKeepTheDialog)
{
    TfmPersonalAccountExport d(nullptr, U("a/b"), [] { return twoPages(); });
    d.edFolder->setText(QDir::tempPath());
    try {
        d.okClick();
        ADD_FAILURE() << "a name with a slash was taken";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), U("Некорректное имя файла."));
    }
    d.edFolder->setText(U("  "));
    EXPECT_THROW(d.okClick(), Error);
}

TEST(PersonalAccountExportDialog, PicturesHoldEveryPageStacked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        TExportFormat format;
        const char* file;
    } cases[] = {{TExportFormat::Jpeg, "a.jpg"}, {TExportFormat::Tiff, "a.tif"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QLatin1String(c.file));
        WriteReportFile(twoPages(), path, c.format, 100);
        QImageReader reader(path);
        const QSize size = reader.size();
        // 60 x 40 mm a page at 100 dpi, two pages one under the other.
        EXPECT_NEAR(size.width(), 236, 2);
        EXPECT_NEAR(size.height(), 2 * 157, 4);
    }
}

// ---- Layout ----------------------------------------------------------------------------

TEST(PersonalAccountHeader, ButtonsDivideTheWidthTheLastTakingTheRest)
{
    EXPECT_EQ(SplitButtonWidths(1000, 3), (std::vector<int>{333, 333, 334}));
    EXPECT_EQ(SplitButtonWidths(1001, 4), (std::vector<int>{250, 250, 250, 251}));
    EXPECT_EQ(SplitButtonWidths(2, 3), (std::vector<int>{0, 0, 2}));
    EXPECT_TRUE(SplitButtonWidths(100, 0).empty());
}
