#include "framework/base/Availability.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmEnvelop.h"
#include "framework/base/fmManager.h"
#include "framework/grid/GridItemDelegate.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QShowEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace zx {

// A framework form as the generic forms are built: no constructor arguments,
// the pending open request read while constructing.
class TfmFake : public QWidget {
    Q_OBJECT
public:
    TfmFake()
    {
        TfmManager* manager = TFmInterface::fmManager();
        fi = manager->requestedInterface();
        key = manager->request().requestKey;
        modal = manager->request().requestModal;
        fi->doFormCreate(nullptr, this);
        ++live;
        if (closeWhenShown)
            setAttribute(Qt::WA_DontShowOnScreen);
    }
    ~TfmFake() override { --live; }

    QPointer<TFmInterface> fi;
    QString key;
    bool modal = false;
    bool refuse = false;
    int closeTries = 0;
    static inline int live = 0;
    static inline bool closeWhenShown = false;

protected:
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        if (closeWhenShown)
            QTimer::singleShot(0, this, [this] { close(); });
    }
    void closeEvent(QCloseEvent* e) override
    {
        ++closeTries;
        const TCloseAction action = fi->doFormClose(this, refuse ? TCloseAction::None : TCloseAction::Free);
        if (action == TCloseAction::None) {
            e->ignore();
            return;
        }
        e->accept();
        fi->formClosed(this);
    }
};

// The card: a header dataset "table" and a lines dataset "table1". It keeps
// the class name the manager knows cards by, apart from the real card.
namespace fake {
class TfmCard : public TfmFake, public TFmDataSetHost {
    Q_OBJECT
public:
    TfmCard()
    {
        header.addField(QStringLiteral("name"), TFieldType::String, 40);
        header.open();
        header.append();
        header.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("old"));
        header.post();
        lines.addField(QStringLiteral("qty"), TFieldType::Integer);
        lines.addField(QStringLiteral("a-b"), TFieldType::Integer);
        lines.open();
        lines.append();
        lines.fieldByName(QStringLiteral("qty"))->setAsInteger(1);
        lines.post();
    }
    TDataSet* findTable(const QString& name) override
    {
        if (name == QLatin1String("table"))
            return &header;
        if (name == QLatin1String("table1"))
            return &lines;
        return nullptr;
    }
    TDataSet header;
    TDataSet lines;
};
} // namespace fake

// A form that shows button columns, put into an envelope by hand; the derived
// class stands for a form of a class derived from an interface's FormClass.
class TfmHost : public QWidget {
    Q_OBJECT
};
class TfmHostChild : public TfmHost {
    Q_OBJECT
};

} // namespace zx

using namespace zx;

namespace {

template <class Work>
QString managerErrorText(Work&& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

class FmManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        mdi.setFrameShape(QFrame::NoFrame);
        mdi.resize(1000, 600);
        mdi.show();
        manager = std::make_unique<TfmManager>(nullptr, &mdi, dir.filePath(QStringLiteral("zx.xml")));
        TfmManager::registerFormClass(QStringLiteral("TfmFake"), [] { return new TfmFake; });
        TfmManager::registerFormClass(QStringLiteral("TfmCard"), [] { return new fake::TfmCard; });
        fi = new TFmInterface(&owner, QStringLiteral("fiBank"));
        fi->FormClass = QStringLiteral("TfmFake");
        TfmFake::live = 0;
        TfmFake::closeWhenShown = false;
    }
    void TearDown() override
    {
        for (QMdiSubWindow* w : mdi.subWindowList())
            delete w;
        manager.reset();
        TfmManager::unregisterFormClass(QStringLiteral("TfmFake"));
        TfmManager::unregisterFormClass(QStringLiteral("TfmCard"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    TfmFake* openFake(const QString& key)
    {
        return qobject_cast<TfmFake*>(fi->open({}, key, false));
    }

    QTemporaryDir dir;
    QMdiArea mdi;
    QObject owner;
    TFmInterface* fi = nullptr;
    std::unique_ptr<TfmManager> manager;
};

// ---- Opening

TEST_F(FmManagerTest, NonModalOpeningOfAnOpenKeyShowsTheSameWindow)
{
    QWidget* first = fi->open({}, QStringLiteral("0"), false);
    ASSERT_NE(first, nullptr);
    TfmManager::envelopeOf(first)->minimize();
    EXPECT_FALSE(TfmManager::envelopeOf(first)->isVisible());
    QWidget* second = fi->open({}, QStringLiteral("0"), false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(TfmManager::envelopeOf(first)->getState(), 0);
    EXPECT_TRUE(TfmManager::envelopeOf(first)->isVisible());
    EXPECT_EQ(mdi.subWindowList().size(), 1);
    EXPECT_EQ(fi->openForms().size(), 1u);
    EXPECT_EQ(manager->formCount(), 1);
}

TEST_F(FmManagerTest, AWindowOpenedFromAFormIsModalExactlyWhenThatFormIsModal)
{
    TFmInterface* card = NewCardInterface(&owner, QStringLiteral("fiBankCard"), QStringLiteral("Банк ^name"),
                                          QStringLiteral("Новый банк"));
    TFmInterface* list = NewListInterface(&owner, QStringLiteral("fiBankList"), QStringLiteral("Банки"), card);
    EXPECT_EQ(list->FormClass, QStringLiteral("TfmTable"));
    EXPECT_EQ(list->Card, card);
    EXPECT_EQ(list->CardNew, card);
    EXPECT_EQ(card->FormClass, QStringLiteral("TfmCard"));
    EXPECT_EQ(card->CaptionNew, QStringLiteral("Новый банк"));
    EXPECT_EQ(TfmManager::findFmInterface(QStringLiteral("fiBankList")), list);

    // No such window in this build, or its form class missing: the tip.
    const auto refusal = [&](const QString& name) {
        try {
            OpenInterfaceFrom(nullptr, name, QStringLiteral("1"));
        } catch (const Error& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(refusal(QStringLiteral("fiNoSuchCard")), TAvailability::notImplementedTip());
    EXPECT_EQ(refusal(QStringLiteral("fiBankList")), TAvailability::notImplementedTip());

    bool wasModal = true;
    fi->OnFormCreate = [&](TFmCreateArgs& a) { wasModal = static_cast<TfmFake*>(a.fm)->modal; };
    QWidget window;
    QWidget child(&window);
    ASSERT_NE(OpenInterfaceFrom(&child, QStringLiteral("fiBank"), QStringLiteral("7")), nullptr);
    EXPECT_FALSE(wasModal);
    TfmFake::closeWhenShown = true;
    EXPECT_EQ(OpenInterfaceFrom(&window, QStringLiteral("fiBank"), QStringLiteral("8")), nullptr);
    EXPECT_TRUE(wasModal);
}

TEST_F(FmManagerTest, ModalOpeningAlwaysCreatesAndFreesItsForm)
{
    QWidget* listed = fi->open({}, QStringLiteral("0"), false);
    TfmFake::closeWhenShown = true;
    int created = 0;
    bool wasModal = false;
    fi->OnFormCreate = [&](TFmCreateArgs& a) {
        ++created;
        wasModal = static_cast<TfmFake*>(a.fm)->modal;
    };
    EXPECT_EQ(fi->open({}, QStringLiteral("0"), true), nullptr);
    EXPECT_EQ(fi->open({}, QStringLiteral("0"), true), nullptr);
    EXPECT_EQ(created, 2);
    EXPECT_TRUE(wasModal);
    // Only the non-modal window is left, in both lists.
    EXPECT_EQ(TfmFake::live, 1);
    ASSERT_EQ(fi->openForms().size(), 1u);
    EXPECT_EQ(fi->openForms()[0].form.data(), listed);
    EXPECT_EQ(manager->formCount(), 1);
}

TEST_F(FmManagerTest, EmptyKeyAlwaysCreatesANewForm)
{
    QWidget* a = fi->open({}, QString(), false);
    QWidget* b = fi->open({}, QString(), false);
    EXPECT_NE(a, b);
    ASSERT_EQ(fi->openForms().size(), 2u);
    EXPECT_EQ(fi->openForms()[0].key, QString());
    EXPECT_EQ(fi->openForms()[1].key, QString());
    EXPECT_EQ(fi->findForm(QString()), a);
}

TEST_F(FmManagerTest, KeysCompareAsWholeTexts)
{
    QWidget* spaced = fi->open({}, QStringLiteral(" 17"), false);
    EXPECT_EQ(fi->findForm(QStringLiteral("17")), nullptr);
    EXPECT_EQ(fi->findForm(QStringLiteral(" 17")), spaced);
    QWidget* plain = fi->open({}, QStringLiteral("17"), false);
    EXPECT_NE(plain, spaced);

    fi->setFormKey(spaced, QStringLiteral("42"));
    EXPECT_EQ(fi->findForm(QStringLiteral("42")), spaced);
    EXPECT_EQ(fi->findForm(QStringLiteral(" 17")), nullptr);
    QWidget stranger;
    fi->setFormKey(&stranger, QStringLiteral("1")); // not listed: nothing happens
    EXPECT_EQ(fi->findForm(QStringLiteral("1")), nullptr);
}

TEST_F(FmManagerTest, RequestCarriesKeyModalValuesAndDuplicate)
{
    QWidget dup;
    TOpenRequest seen;
    fi->OnFormCreate = [&](TFmCreateArgs&) { seen = manager->request(); };
    fi->open({QStringLiteral("name"), 5}, QStringLiteral("-1"), false, &dup);
    EXPECT_EQ(seen.requestInterface.data(), fi);
    EXPECT_EQ(seen.requestKey, QStringLiteral("-1"));
    EXPECT_FALSE(seen.requestModal);
    EXPECT_EQ(seen.requestValues, (QVariantList{QStringLiteral("name"), 5}));
    EXPECT_EQ(seen.duplicateOf.data(), &dup);
    EXPECT_FALSE(seen.autoInfill);
}

TEST_F(FmManagerTest, UnknownFormClassCreatesNothing)
{
    fi->FormClass = QStringLiteral("TfmNone");
    try {
        fi->open({}, QStringLiteral("0"), false);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Class \"TfmNone\" not found."));
    }
    EXPECT_TRUE(fi->openForms().empty());
    EXPECT_EQ(manager->formCount(), 0);
}

TEST(FmInterfaceNoManager, OpeningWithoutManagerRaises)
{
    TFmInterface lone;
    lone.FormClass = QStringLiteral("TfmFake");
    try {
        lone.open({}, QStringLiteral("0"), false);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("fmManager not found."));
    }
}

TEST_F(FmManagerTest, ExceptionOutOfFormCreateLeavesNothingAndReachesTheCaller)
{
    fi->OnFormCreate = [](TFmCreateArgs&) { throw Error(QStringLiteral("нет прав")); };
    for (bool modal : {false, true}) {
        try {
            fi->open({}, QStringLiteral("5"), modal);
            FAIL() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("нет прав"));
        }
        EXPECT_EQ(TfmFake::live, 0);
        EXPECT_TRUE(fi->openForms().empty());
        EXPECT_EQ(manager->formCount(), 0);
        EXPECT_TRUE(mdi.subWindowList().isEmpty());
    }
}

TEST_F(FmManagerTest, FormWithoutPendingRequestRaises)
{
    manager->request().requestInterface = nullptr;
    EXPECT_THROW(TfmFake(), Error);
}

TEST_F(FmManagerTest, IconFromImagesElseDefault)
{
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    manager->Images = {QIcon(red)};
    manager->DefaultIcon = QIcon(blue);
    fi->ImageIndex = 0;
    QWidget* withImage = fi->open({}, QString(), false);
    fi->ImageIndex = 3; // past the list
    QWidget* withDefault = fi->open({}, QString(), false);
    EXPECT_EQ(withImage->windowIcon().pixmap(16).toImage().pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_EQ(withDefault->windowIcon().pixmap(16).toImage().pixel(0, 0), QColor(Qt::blue).rgb());
}

// ---- Values given to an open card

struct ValueCase {
    const char* name;
    int headerRows, lineRows;
    const char* headerName;
    int qty;
    int ab;
};

class CardValuesTest : public FmManagerTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(CardValuesTest, AppliedToTheOpenCard)
{
    const ValueCase c = GetParam();
    fi->FormClass = QStringLiteral("TfmCard");
    auto* card = dynamic_cast<fake::TfmCard*>(fi->open({}, QStringLiteral("7"), false));
    ASSERT_NE(card, nullptr);
    // The first opening creates the card; values reach it only when it is
    // found open.
    EXPECT_EQ(fi->open({QString::fromLatin1(c.name), 9}, QStringLiteral("7"), false), card);
    EXPECT_EQ(card->header.recordCount(), c.headerRows);
    EXPECT_EQ(card->lines.recordCount(), c.lineRows);
    EXPECT_EQ(card->header.fieldByName(QStringLiteral("name"))->asString(), QString::fromUtf8(c.headerName));
    EXPECT_EQ(card->lines.fieldByName(QStringLiteral("qty"))->asInteger(), c.qty);
    EXPECT_EQ(card->lines.fieldByName(QStringLiteral("a-b"))->asInteger(), c.ab);
}

INSTANTIATE_TEST_SUITE_P(Pairs, CardValuesTest,
                         ::testing::Values(
                             // "+" inserts a line
                             ValueCase{"table1+qty", 1, 2, "old", 9, 0},
                             // "-" edits the current line
                             ValueCase{"table1-qty", 1, 1, "old", 9, 0},
                             // a bare name edits the header
                             ValueCase{"name", 1, 1, "9", 1, 0},
                             // both separators: split at the "+"
                             ValueCase{"table1+a-b", 1, 2, "old", 0, 9}));

TEST_F(FmManagerTest, ValuesNamingAMissingDatasetRaiseAClearError)
{
    fi->FormClass = QStringLiteral("TfmCard");
    fi->open({}, QStringLiteral("7"), false);
    EXPECT_THROW(fi->open({QStringLiteral("table3+qty"), 1}, QStringLiteral("7"), false), Error);
    // A trailing name without a value is no pair.
    EXPECT_NO_THROW(fi->open({QStringLiteral("table3+qty")}, QStringLiteral("7"), false));
}

TEST_F(FmManagerTest, ValuesAreNotAppliedToOtherFormClasses)
{
    QWidget* form = fi->open({}, QStringLiteral("7"), false);
    EXPECT_EQ(fi->open({QStringLiteral("table3+qty"), 1}, QStringLiteral("7"), false), form);
}

// ---- Relays

// Lists, pages and registers hand their cells to the handler through one
// relay: what it changes comes back, and a handler that raises while the grid
// paints leaves the cell as the grid drew it instead of ending the program.
TEST_F(FmManagerTest, ACellGoesToTheDrawHandlerAndARaisingHandlerLeavesItAlone)
{
    QWidget* form = fi->open({}, QStringLiteral("1"), false);
    TGridCellDrawArgs cell;
    cell.column = 3;
    cell.checkBox = true;
    cell.text = QStringLiteral("1");
    int seenColumn = -1;
    fi->OnGridDrawCell = [&](TFmGridDrawArgs& a) {
        seenColumn = a.column;
        EXPECT_EQ(a.text, QStringLiteral("1"));
        EXPECT_TRUE(a.checkBox);
        a.text = QStringLiteral("один");
        a.checkBox = false;
        a.color = QColor(255, 170, 170);
        a.alignment = Qt::AlignRight;
        a.done = true;
    };
    fi->drawGridCell(form, nullptr, nullptr, QModelIndex(), cell.column, cell);
    EXPECT_EQ(seenColumn, 3);
    EXPECT_EQ(cell.text, QStringLiteral("один"));
    EXPECT_FALSE(cell.checkBox);
    EXPECT_EQ(cell.background, QColor(255, 170, 170));
    EXPECT_EQ(cell.alignment, Qt::AlignRight);
    EXPECT_TRUE(cell.done);

    TGridCellDrawArgs other;
    other.text = QStringLiteral("2");
    fi->OnGridDrawCell = [](TFmGridDrawArgs& a) {
        a.text = QStringLiteral("half-drawn");
        throw Error(QStringLiteral("broken handler"));
    };
    EXPECT_NO_THROW(fi->drawGridCell(form, nullptr, nullptr, QModelIndex(), 0, other));
    EXPECT_EQ(other.text, QStringLiteral("2"));
    EXPECT_FALSE(other.done);
}

TEST_F(FmManagerTest, GatedRelaysAreSilentForFormsNotYetListed)
{
    int fieldChanges = 0, draws = 0, footers = 0;
    fi->OnFieldChange = [&](TFmFieldChangeArgs&) { ++fieldChanges; };
    fi->OnGridDrawCell = [&](TFmGridDrawArgs& a) {
        ++draws;
        a.done = true;
    };
    fi->OnGridDrawFooter = [&](TFmGridDrawArgs&) { ++footers; };
    fi->OnTableEditing = [](TFmTableEditingArgs& a) { a.allow = false; };
    bool allowedInCreate = false, doneInCreate = true;
    fi->OnFormCreate = [&](TFmCreateArgs& a) {
        fi->doFieldChange(a.fm, nullptr, nullptr);
        TFmGridDrawArgs d;
        d.fm = a.fm;
        fi->doGridDrawCell(d);
        doneInCreate = d.done;
        fi->doGridDrawFooter(d);
        allowedInCreate = fi->doTableEditing(a.fm, nullptr, QStringLiteral("name"), true);
    };
    QWidget* form = fi->open({}, QStringLiteral("1"), false);
    EXPECT_EQ(fieldChanges, 0);
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(footers, 0);
    EXPECT_FALSE(doneInCreate);
    EXPECT_TRUE(allowedInCreate);

    fi->doFieldChange(form, nullptr, nullptr);
    TFmGridDrawArgs d;
    d.fm = form;
    fi->doGridDrawCell(d);
    fi->doGridDrawFooter(d);
    EXPECT_EQ(fieldChanges, 1);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(footers, 1);
    EXPECT_TRUE(d.done);
    EXPECT_FALSE(fi->doTableEditing(form, nullptr, QStringLiteral("name"), true));
}

TEST_F(FmManagerTest, RelaysReturnTheVarResults)
{
    QWidget fm;
    EXPECT_FALSE(fi->doMenuInsert(&fm, nullptr)); // no handler
    EXPECT_TRUE(fi->doPageChanging(&fm, true));
    EXPECT_EQ(fi->doFormClose(&fm, TCloseAction::Hide), TCloseAction::Hide);

    fi->OnMenuInsert = [](TFmMenuArgs& a) { a.done = true; };
    fi->OnPageChanging = [](TFmPageChangingArgs& a) { a.allowChange = false; };
    fi->OnFormClose = [](TFmCloseArgs& a) { a.action = TCloseAction::Minimize; };
    fi->OnFilterPanelChange = [](TFmFilterPanelArgs& a) { a.done = !a.done; };
    QString action;
    fi->OnActionClick = [&](TFmActionArgs& a) { action = a.frameCaption + "|" + a.action; };
    EXPECT_TRUE(fi->doMenuInsert(&fm, nullptr));
    EXPECT_FALSE(fi->doMenuEdit(&fm, nullptr));
    EXPECT_FALSE(fi->doPageChanging(&fm, true));
    EXPECT_EQ(fi->doFormClose(&fm, TCloseAction::Free), TCloseAction::Minimize);
    EXPECT_TRUE(fi->doFilterPanelChange(&fm, nullptr, nullptr, false));
    fi->doActionClick(&fm, QStringLiteral("Строки"), QStringLiteral("Пересчитать"));
    EXPECT_EQ(action, QStringLiteral("Строки|Пересчитать"));
}

TEST_F(FmManagerTest, HandlerExceptionsReachTheFiringForm)
{
    fi->BeforePost = [](TFmTableArgs&) { throw Error(QStringLiteral("Не заполнено")); };
    QWidget fm;
    EXPECT_THROW(fi->doBeforePost(&fm, nullptr), Error);
}

// ---- Properties, copies and the registry

TEST_F(FmManagerTest, CardsEmptyThemselvesWhenTheirInterfaceGoes)
{
    auto* card = new TFmInterface(&owner, QStringLiteral("fiBankCard"));
    fi->Card = card;
    fi->CardNew = card;
    delete card;
    EXPECT_EQ(fi->Card.data(), nullptr);
    EXPECT_EQ(fi->CardNew.data(), nullptr);
    EXPECT_EQ(TfmManager::findFmInterface(QStringLiteral("fiBankCard")), nullptr);
}

TEST_F(FmManagerTest, CopyFromLeavesNameTemplateAndTwoEventsBehind)
{
    fi->Caption = QStringLiteral("Банки");
    fi->ImageIndex = 4;
    fi->Enabled = false;
    fi->Card = fi;
    fi->OnFormCreate = [](TFmCreateArgs&) {};
    fi->OnDuplicate = [](TFmDuplicateArgs&) {};
    fi->OnPageChanging = [](TFmPageChangingArgs&) {};
    TFmInterface copy;
    copy.copyFrom(*fi);
    EXPECT_EQ(copy.Caption, fi->Caption);
    EXPECT_EQ(copy.FormClass, fi->FormClass);
    EXPECT_EQ(copy.ImageIndex, 4);
    EXPECT_FALSE(copy.Enabled);
    EXPECT_EQ(copy.Card.data(), fi);
    EXPECT_TRUE(bool(copy.OnFormCreate));
    EXPECT_FALSE(bool(copy.OnDuplicate));
    EXPECT_FALSE(bool(copy.OnPageChanging));
    EXPECT_TRUE(copy.objectName().isEmpty());
    EXPECT_EQ(copy.templateInterface(), nullptr);

    copy.setTemplateInterface(fi);
    TFmInterface copyOfCopy;
    copyOfCopy.setTemplateInterface(&copy);
    EXPECT_EQ(copyOfCopy.templateInterface(), fi);
}

TEST_F(FmManagerTest, FindFmInterfaceIgnoresCaseAndCopies)
{
    TFmInterface copy(nullptr, QStringLiteral("fiBank__ModalDialog____x"));
    EXPECT_EQ(TfmManager::findFmInterface(QStringLiteral("FIBANK")), fi);
    EXPECT_EQ(TfmManager::findFmInterface(QStringLiteral("   ")), nullptr);
    EXPECT_EQ(TfmManager::findFmInterface(QString()), nullptr);
    EXPECT_EQ(TfmManager::findFmInterface(copy.objectName()), nullptr);
}

TEST_F(FmManagerTest, SettingsShortcutsUseTheInterfaceScope)
{
    fi->putValue(QStringLiteral("width"), 320);
    EXPECT_EQ(manager->getValue(QStringLiteral("fiBank"), QString(), QStringLiteral("width")).toInt(), 320);
    EXPECT_EQ(fi->getValue(QStringLiteral("width")).toInt(), 320);
    EXPECT_FALSE(manager->getValue(QString(), QString(), QStringLiteral("width"), 7).toInt() == 320);
    EXPECT_EQ(fi->getSettingsElement(QStringLiteral("autoInfill")).tagName(), QStringLiteral("autoInfill"));
}

// ---- Captions

struct ExpandCaptionCase {
    const char* caption;
    const char* expected;
};

class ExpandCaptionTest : public ::testing::TestWithParam<ExpandCaptionCase> {};

TEST_P(ExpandCaptionTest, ReplacesFieldReferences)
{
    TDataSet ds;
    ds.addField(QStringLiteral("a"), TFieldType::String, 20);
    ds.addField(QStringLiteral("b"), TFieldType::String, 20);
    ds.addField(QStringLiteral("docNo"), TFieldType::Integer);
    ds.open();
    ds.append();
    ds.fieldByName(QStringLiteral("a"))->setAsString(QStringLiteral("x"));
    ds.fieldByName(QStringLiteral("b"))->setAsString(QStringLiteral("^a"));
    ds.fieldByName(QStringLiteral("docNo"))->setAsInteger(1234567);
    ds.post();
    EXPECT_EQ(TFmInterface::expandCaption(QString::fromUtf8(GetParam().caption), ds),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpandCaptionTest,
                         ::testing::Values(ExpandCaptionCase{"^a^b", "x^a"}, ExpandCaptionCase{"^a^a", "xx"}, ExpandCaptionCase{"Без ссылок", "Без ссылок"},
                                           // a value holding a caret is not expanded again
                                           ExpandCaptionCase{"[^b]", "[^a]"},
                                           // numbers without thousands separators
                                           ExpandCaptionCase{"№^docNo.", "№1234567."}));

TEST(ExpandCaption, DatesInShortFormatAndMissingFieldsRaise)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TDataSet ds;
    ds.addField(QStringLiteral("docDt"), TFieldType::DateTime);
    ds.open();
    ds.append();
    ds.fieldByName(QStringLiteral("docDt"))->setAsDateTime(QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    ds.post();
    const QString text = TFmInterface::expandCaption(QStringLiteral("от ^docDt"), ds);
    ds.edit();
    ds.fieldByName(QStringLiteral("docDt"))->setAsDateTime(QDateTime(QDate(2024, 2, 1), QTime(16, 40, 5)));
    ds.post();
    // A time of day is shown to the second and without a time zone.
    const QString withTime = TFmInterface::expandCaption(QStringLiteral("от ^docDt"), ds);
    QLocale::setDefault(saved);
    EXPECT_EQ(text, QStringLiteral("от 01.02.2024"));
    EXPECT_EQ(withTime, QStringLiteral("от 01.02.2024 16:40:05"));
    EXPECT_ANY_THROW(TFmInterface::expandCaption(QStringLiteral("^ x"), ds));
    EXPECT_ANY_THROW(TFmInterface::expandCaption(QStringLiteral("^nope"), ds));
}

// The interface is Russian: a system of another locale (LANG=C) does not put
// English months into a card's caption.
TEST(ExpandCaption, DatesFollowTheInterfaceLanguageNotTheSystem)
{
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    TDataSet ds;
    ds.addField(QStringLiteral("docDt"), TFieldType::DateTime);
    ds.open();
    ds.append();
    ds.fieldByName(QStringLiteral("docDt"))->setAsDateTime(QDateTime(QDate(2026, 12, 14), QTime(18, 34, 49)));
    ds.post();
    const QString text = TFmInterface::expandCaption(QStringLiteral("от ^docDt"), ds);
    QLocale::setDefault(saved);
    EXPECT_EQ(text, QStringLiteral("от 14.12.2026 18:34:49"));
}

// ---- The registry of open forms

TEST_F(FmManagerTest, AddAndDeleteEventsGetTheEnvelope)
{
    QList<QWidget*> added, deleted;
    manager->OnAddForm = [&](QWidget* w) { added << w; };
    manager->OnDeleteForm = [&](QWidget* w) { deleted << w; };
    QWidget* form = fi->open({}, QStringLiteral("1"), false);
    TfmEnvelop* envelope = TfmManager::envelopeOf(form);
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(added, QList<QWidget*>{envelope});

    TfmFake::closeWhenShown = true;
    fi->open({}, QStringLiteral("2"), true); // modal dialogs are no document windows
    EXPECT_EQ(added.size(), 1);
    EXPECT_TRUE(deleted.isEmpty());

    form->close();
    EXPECT_EQ(deleted, QList<QWidget*>{envelope});
    EXPECT_EQ(manager->formCount(), 0);
    EXPECT_TRUE(fi->openForms().empty());
    flushDeletes();
    EXPECT_TRUE(mdi.subWindowList().isEmpty());
    EXPECT_EQ(TfmFake::live, 0);
}

TEST_F(FmManagerTest, ClosingTheEnvelopeClosesTheFormOnce)
{
    auto* form = openFake(QStringLiteral("1"));
    int closes = 0;
    fi->OnFormClose = [&](TFmCloseArgs&) { ++closes; };
    TfmManager::envelopeOf(form)->close();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(manager->formCount(), 0);
    flushDeletes();
    EXPECT_EQ(TfmFake::live, 0);
}

TEST_F(FmManagerTest, CloseAllStopsAtTheFirstRefusal)
{
    QPointer<TfmFake> a = openFake(QStringLiteral("1"));
    QPointer<TfmFake> b = openFake(QStringLiteral("2"));
    QPointer<TfmFake> c = openFake(QStringLiteral("3"));
    b->refuse = true;
    EXPECT_FALSE(manager->closeAll());
    EXPECT_EQ(c ? c->closeTries : 1, 1);
    EXPECT_EQ(b->closeTries, 1);
    EXPECT_EQ(a->closeTries, 0);
    ASSERT_EQ(manager->formCount(), 2);
    EXPECT_EQ(manager->form(0), a.data());
    EXPECT_EQ(manager->form(1), b.data());

    b->refuse = false;
    EXPECT_TRUE(manager->closeAll());
    EXPECT_EQ(manager->formCount(), 0);
}

TEST_F(FmManagerTest, ADialogKeptHiddenDoesNotHoldTheProgramOpen)
{
    // Dialogs register while they live and leave when destroyed; one kept
    // hidden for its next use agrees to close but stays registered.
    QPointer<TfmFake> a = openFake(QStringLiteral("1"));
    auto* kept = new QDialog;
    manager->addForm(kept);
    kept->hide();
    ASSERT_EQ(manager->formCount(), 2);
    EXPECT_TRUE(manager->closeAll());
    EXPECT_EQ(manager->formCount(), 0);
    EXPECT_EQ(a ? a->closeTries : 1, 1);
    // Its own leaving later changes nothing.
    manager->deleteForm(kept);
    delete kept;
    EXPECT_EQ(manager->formCount(), 0);
}

TEST_F(FmManagerTest, DestroyedFormsLeaveBothLists)
{
    QWidget* form = fi->open({}, QStringLiteral("1"), false);
    delete TfmManager::envelopeOf(form);
    EXPECT_EQ(manager->formCount(), 0);
    EXPECT_TRUE(fi->openForms().empty());
    EXPECT_TRUE(manager->closeAll());
}

// ---- Documents

TEST_F(FmManagerTest, OpenDocumentFindsTheCardByTableName)
{
    auto* card = new TFmInterface(&owner, QStringLiteral("fiDocSaleCard"));
    card->FormClass = QStringLiteral("TfmFake");
    manager->TableNameById = [](int id) {
        return id == 12 ? QStringLiteral("tbDocSale") : id == 13 ? QStringLiteral("tb") : QStringLiteral("tbNone");
    };
    manager->openDocument(QStringLiteral("12-5"), false);
    ASSERT_EQ(card->openForms().size(), 1u);
    EXPECT_EQ(card->openForms()[0].key, QStringLiteral("5"));

    manager->openDocument(QStringLiteral("13-5"), false); // too short a name: nothing
    EXPECT_EQ(manager->formCount(), 1);

    for (const char* ref : {"12-0", "14-5", "12"}) {
        try {
            manager->openDocument(QString::fromLatin1(ref), false);
            ADD_FAILURE() << ref;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Не удалось найти форму документа.")) << ref;
        }
    }
    manager->openDocumentById(12, 6, false);
    EXPECT_EQ(card->openForms().size(), 2u);
}

// ---- Arrangement

TEST_F(FmManagerTest, CascadeStepsBy25)
{
    for (const char* key : {"1", "2", "3"})
        fi->open({}, QString::fromLatin1(key), false);
    ASSERT_EQ(manager->clientRect().size(), QSize(1000, 600));
    manager->cascade();
    QList<QRect> rects;
    for (QMdiSubWindow* w : mdi.subWindowList(QMdiArea::StackingOrder))
        rects << w->geometry();
    EXPECT_EQ(rects, (QList<QRect>{QRect(0, 0, 950, 550), QRect(25, 25, 950, 550), QRect(50, 50, 950, 550)}));
}

struct GridCase {
    int n, columns, rows;
};

class TileGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(TileGridTest, ColumnsAndRows)
{
    const auto [columns, rows] = TfmManager::tileGrid(GetParam().n);
    EXPECT_EQ(columns, GetParam().columns) << GetParam().n;
    EXPECT_EQ(rows, GetParam().rows) << GetParam().n;
}

INSTANTIATE_TEST_SUITE_P(Counts, TileGridTest,
                         ::testing::Values(GridCase{0, 0, 1}, GridCase{1, 1, 1}, GridCase{3, 3, 1}, GridCase{4, 2, 2},
                                           GridCase{5, 3, 2}, GridCase{7, 4, 2}, GridCase{9, 3, 3},
                                           GridCase{10, 4, 3}));

TEST_F(FmManagerTest, TilingGivesEachFormItsCell)
{
    QList<QWidget*> forms;
    for (const char* key : {"1", "2", "3"})
        forms << fi->open({}, QString::fromLatin1(key), false);
    TfmManager::envelopeOf(forms[0])->maximize();

    manager->tileHorizontal();
    EXPECT_FALSE(TfmManager::envelopeOf(forms[0])->isOwnMaximized());
    EXPECT_EQ(TfmManager::envelopeOf(forms[0])->geometry(), QRect(0, 0, 333, 600));
    EXPECT_EQ(TfmManager::envelopeOf(forms[1])->geometry(), QRect(333, 0, 333, 600));
    EXPECT_EQ(TfmManager::envelopeOf(forms[2])->geometry(), QRect(666, 0, 333, 600));

    manager->tileVertical();
    EXPECT_EQ(TfmManager::envelopeOf(forms[2])->geometry(), QRect(0, 400, 1000, 200));

    forms << fi->open({}, QStringLiteral("4"), false);
    manager->tileHorizontal();
    EXPECT_EQ(TfmManager::envelopeOf(forms[3])->geometry(), QRect(500, 300, 500, 300));

    const QRect before = TfmManager::envelopeOf(forms[3])->geometry();
    manager->tile(0, 2);
    EXPECT_EQ(TfmManager::envelopeOf(forms[3])->geometry(), before);
}

// ---- Choosers

class ChooserTest : public FmManagerTest {
protected:
    void SetUp() override
    {
        FmManagerTest::SetUp();
        sel.from = QStringLiteral("tbDoc Main");
        sel.AddModalColumn(QStringLiteral("Main.client_id tbClient id name"));
        table.addField(QStringLiteral("id"), TFieldType::Integer);
        table.addField(QStringLiteral("client_id"), TFieldType::Integer);
        table.addField(QStringLiteral("client"), TFieldType::String, 40);
        sel.setTable(&table);
        table.open();
        table.append();
        table.fieldByName(QStringLiteral("client_id"))->setAsInteger(1);
        table.post();
        list = new TFmInterface(&owner, QStringLiteral("fiClient"));
        list->FormClass = QStringLiteral("TfmFake");
        TfmFake::closeWhenShown = true;
        // The list form in chooser mode writes the chosen record.
        list->OnFormCreate = [this](TFmCreateArgs&) {
            TFmInterface* copy = manager->requestedInterface();
            seen = manager->request();
            seenName = copy->objectName();
            seenCaption = copy->Caption;
            seenChooser = copy->chooser();
            seenTemplate = copy->templateInterface();
            if (choose) {
                table.edit();
                table.fieldByName(QStringLiteral("client_id"))->setAsInteger(choose);
                table.post();
            }
        };
        fi->OnModalDialogClose = [this](TFmFieldNameArgs& a) {
            closes << a.fieldName;
            closedFm = a.fm;
        };
    }
    void TearDown() override
    {
        sel.setTable(nullptr);
        FmManagerTest::TearDown();
    }

    TSelection sel;
    TJTable table;
    TFmInterface* list = nullptr;
    int choose = 0;
    TOpenRequest seen;
    QString seenName, seenCaption;
    bool seenChooser = false;
    TFmInterface* seenTemplate = nullptr;
    QStringList closes;
    QWidget* closedFm = nullptr;
};

TEST_F(ChooserTest, ChangedKeyTellsTheOwnerAndTheCopyIsNamedAfterTheContext)
{
    QWidget fm;
    choose = 5;
    fi->showModalDialog(&table, QStringLiteral("client"), QStringLiteral("Клиент"), list, QStringLiteral("id"),
                        QStringLiteral("name"), QStringLiteral("А"), QStringLiteral("inn;client_inn"), &fm,
                        QStringLiteral("frLines"));
    EXPECT_EQ(seenName, QStringLiteral("fiBank__ModalDialog__frLines___client"));
    EXPECT_EQ(seenCaption, QStringLiteral("Выбор: Клиент"));
    EXPECT_TRUE(seenChooser);
    EXPECT_EQ(seenTemplate, list);
    EXPECT_EQ(seen.chooserDataSet, &table);
    EXPECT_EQ(seen.chooserField, QStringLiteral("client"));
    EXPECT_EQ(seen.chooserKeyField, QStringLiteral("id"));
    EXPECT_EQ(seen.chooserNameField, QStringLiteral("name"));
    EXPECT_EQ(seen.chooserModalSD, QStringLiteral("inn;client_inn"));
    EXPECT_EQ(seen.chooserSearchText, QStringLiteral("А"));
    EXPECT_EQ(seen.requestKey, QStringLiteral("0"));
    EXPECT_TRUE(seen.requestModal);
    EXPECT_EQ(closes, QStringList{QStringLiteral("client_id")});
    EXPECT_EQ(closedFm, &fm);
    // The copy is gone, and with it its chooser window.
    EXPECT_EQ(TfmFake::live, 0);
    EXPECT_EQ(manager->formCount(), 0);
    EXPECT_TRUE(list->openForms().empty());
}

TEST_F(ChooserTest, UnchangedKeyStaysSilent)
{
    fi->showModalDialog(&table, QStringLiteral("client"), QStringLiteral("Клиент"), list, QString(), QString(),
                        QString(), QString());
    EXPECT_EQ(seenName, QStringLiteral("fiBank__ModalDialog____client"));
    EXPECT_TRUE(closes.isEmpty());
}

TEST_F(ChooserTest, CopyOfACopyPointsToTheFirstTemplate)
{
    TFmInterface firstCopy;
    firstCopy.copyFrom(*list);
    firstCopy.setTemplateInterface(list);
    fi->showModalDialog(&table, QStringLiteral("client"), QStringLiteral("Клиент"), &firstCopy, QString(),
                        QString(), QString(), QString());
    EXPECT_EQ(seenTemplate, list);
}

TEST_F(ChooserTest, ErrorsLeaveNothingBehind)
{
    EXPECT_EQ(managerErrorText([&] {
                  fi->showModalDialog(&table, QStringLiteral("client"), QString(), nullptr, QString(), QString(),
                                      QString(), QString());
              }),
              QStringLiteral("Template interface is not specified."));
    list->OnFormCreate = [](TFmCreateArgs&) { throw Error(QStringLiteral("сбой")); };
    EXPECT_EQ(managerErrorText([&] {
                  fi->showModalDialog(&table, QStringLiteral("client"), QString(), list, QString(), QString(),
                                      QString(), QString());
              }),
              QStringLiteral("сбой"));
    EXPECT_EQ(TfmFake::live, 0);
}

TEST_F(ChooserTest, JournalDocumentOpensTheCardOfItsTable)
{
    auto* card = new TFmInterface(&owner, QStringLiteral("fiDocSaleCard"));
    card->FormClass = QStringLiteral("TfmFake");
    manager->TableNameById = [](int id) { return id == 12 ? QStringLiteral("tbDocSale") : QString(); };
    TDataSet journal;
    journal.addField(QStringLiteral("j_table_id"), TFieldType::Integer);
    journal.addField(QStringLiteral("j_docId"), TFieldType::Integer);
    journal.open();
    struct Case {
        int tableId, docId;
        bool opens;
    };
    TfmFake::closeWhenShown = false;
    QWidget* enveloped = fi->open({}, QStringLiteral("1"), false);
    for (const Case c : {Case{12, 0, false}, Case{0, 5, false}, Case{13, 5, false}, Case{12, 5, true}}) {
        journal.append();
        journal.fieldByName(QStringLiteral("j_table_id"))->setAsInteger(c.tableId);
        journal.fieldByName(QStringLiteral("j_docId"))->setAsInteger(c.docId);
        journal.post();
        card->OnFormCreate = nullptr;
        fi->openJournalDocument(QStringLiteral("j"), &journal, enveloped);
        EXPECT_EQ(card->findForm(QStringLiteral("5")) != nullptr, c.opens) << c.tableId << "-" << c.docId;
    }
}

TEST_F(FmManagerTest, AutoInfillOpensAModalTemplateCard)
{
    TfmFake::closeWhenShown = true;
    QWidget card;
    TOpenRequest seen;
    TFmInterface copy;
    copy.copyFrom(*fi);
    copy.setObjectName(QStringLiteral("fiBankCard_AUTOINFILL"));
    copy.OnFormCreate = [&](TFmCreateArgs&) { seen = manager->request(); };
    copy.editAutoInfill(&card);
    EXPECT_TRUE(seen.autoInfill);
    EXPECT_EQ(seen.autoInfillCard.data(), &card);
    EXPECT_EQ(seen.requestKey, QStringLiteral("-1"));
    EXPECT_TRUE(seen.requestModal);
    EXPECT_TRUE(seen.requestValues.isEmpty());
    EXPECT_EQ(TfmFake::live, 0);
    EXPECT_EQ(manager->formCount(), 0);
    copy.FormClass = QStringLiteral("TfmNone");
    EXPECT_EQ(managerErrorText([&] { copy.editAutoInfill(&card); }), QStringLiteral("Class \"TfmNone\" not found."));
}

// ---- Availability

TEST_F(FmManagerTest, AvailabilityFollowsTheRegistries)
{
    auto* later = new TFmInterface(&owner, QStringLiteral("fiPivot"));
    later->FormClass = QStringLiteral("TfmPivot");
    EXPECT_TRUE(TAvailability::interfaceAvailable(QStringLiteral("fiBank")));
    EXPECT_FALSE(TAvailability::interfaceAvailable(QStringLiteral("fiMissing")));
    EXPECT_FALSE(TAvailability::interfaceAvailable(QStringLiteral("fiPivot")));
    TfmManager::registerFormClass(QStringLiteral("TfmPivot"), [] { return new TfmFake; });
    EXPECT_TRUE(TAvailability::interfaceAvailable(QStringLiteral("fiPivot")));
    TfmManager::unregisterFormClass(QStringLiteral("TfmPivot"));

    EXPECT_FALSE(TAvailability::dialogAvailable(QStringLiteral("TfmHistory")));
    TAvailability::registerDialog(QStringLiteral("TfmHistory"));
    EXPECT_TRUE(TAvailability::dialogAvailable(QStringLiteral("tfmhistory")));
    TAvailability::unregisterDialog(QStringLiteral("TfmHistory"));

    QAction action(QStringLiteral("Сводная"));
    TAvailability::apply(&action, false);
    EXPECT_FALSE(action.isEnabled());
    EXPECT_EQ(action.toolTip(), QStringLiteral("Не реализовано в этой версии"));
    TAvailability::apply(&action, true);
    EXPECT_TRUE(action.isEnabled());
    EXPECT_EQ(action.toolTip(), QStringLiteral("Сводная"));
}

// ---- Buttons of lookup, folder, journal and document columns

class ColumnButtonTest : public FmManagerTest {
protected:
    void SetUp() override
    {
        FmManagerTest::SetUp();
        sel.from = QStringLiteral("tbGoods Main");
        sel.tableName = QStringLiteral("tbGoods");
        sel.AddModalColumn(QStringLiteral("Main.client_id tbClient id name"));
        sel.AddModalColumn(QStringLiteral("Main.parent_id tbGoods id name"), QStringLiteral("parent"));
        sel.addCol(QStringLiteral("Main.isDeleted"));
        sel.addDocJournColumns(QStringLiteral("Main.journ_id"), QString(), QStringLiteral("j"), QString());
        sel.addDocColumns(QStringLiteral("Main.doc_id"), QStringLiteral("tbDocSale"), QString(), QStringLiteral("d"),
                          QString());
        for (const char* name : {"id", "client_id", "parent_id", "journ_id", "j_docId", "j_table_id", "doc_id"})
            table.addField(QString::fromLatin1(name), TFieldType::Integer);
        for (const char* name : {"client", "parent", "j_docNo", "d_docNo", "x"})
            table.addField(QString::fromLatin1(name), TFieldType::String, 40);
        sel.setTable(&table);
        table.open();
        table.append();
        table.post();
        reset();

        fi->FormClass = QStringLiteral("TfmHost");
        fi->OnButtonColumnClick = [this](TFmButtonColumnArgs& a) {
            log << QStringLiteral("button %1 %2%3")
                       .arg(a.fieldName)
                       .arg(a.absoluteIndex)
                       .arg(a.fm == host && a.table == &table ? QString() : QStringLiteral(" ?"));
        };
        fi->OnModalDialogClose = [this](TFmFieldNameArgs& a) { log << QStringLiteral("closed ") + a.fieldName; };
        TFmInterface* clientCard = makeFi(QStringLiteral("fiClientCard"));
        makeFi(QStringLiteral("fiClient"))->Card = clientCard;
        makeFi(QStringLiteral("fiPlain"));
        makeFi(QStringLiteral("fiGoods"))->Caption = QStringLiteral("Группы товаров");
        makeFi(QStringLiteral("fiDocJourn"));
        TFmInterface* saleCard = makeFi(QStringLiteral("fiDocSaleCard"));
        makeFi(QStringLiteral("fiDocSale"))->Card = saleCard;
        manager->TableNameById = [](int id) { return id == 12 ? QStringLiteral("tbDocSale") : QString(); };
        TFmInterface::setFolderFieldChooser([this](const TFolderFieldChoice& c) {
            log << QStringLiteral("folder %1 %2/%3 %4 %5%6")
                       .arg(c.tableName, c.idField, c.nameField, c.rootCaption)
                       .arg(c.showDeleted ? QStringLiteral("deleted") : QStringLiteral("-"))
                       .arg(c.table == &table ? QString() : QStringLiteral(" ?"));
            return true;
        });

        host = new TfmHost;
        manager->envelope(host);
        // Windows opened from here close themselves once shown, so modal
        // choosers return.
        TfmFake::closeWhenShown = true;
    }
    void TearDown() override
    {
        TFmInterface::setFolderFieldChooser(nullptr);
        sel.setTable(nullptr);
        FmManagerTest::TearDown();
    }

    // Every opening is logged: a chooser with what it was asked, else the
    // interface, key and modality.
    TFmInterface* makeFi(const QString& name)
    {
        auto* f = new TFmInterface(&owner, name);
        f->FormClass = QStringLiteral("TfmFake");
        f->OnFormCreate = [this](TFmCreateArgs&) {
            TFmInterface* opened = manager->requestedInterface();
            const TOpenRequest& r = manager->request();
            if (!opened->chooser()) {
                log << QStringLiteral("open %1 %2 %3")
                           .arg(opened->objectName(), r.requestKey,
                                r.requestModal ? QStringLiteral("modal") : QStringLiteral("window"));
                return;
            }
            log << QStringLiteral("choose %1 %2 %3/%4 %5 '%6' %7")
                       .arg(opened->objectName(), r.chooserField, r.chooserKeyField, r.chooserNameField,
                            r.chooserModalSD, r.chooserSearchText, opened->Caption);
            // The chooser picks record 8.
            table.edit();
            table.fieldByName(sel.getModalPairByAlias(r.chooserField).idAlias)->setAsInteger(8);
            table.post();
        };
        return f;
    }
    void reset(bool nullIds = false)
    {
        table.edit();
        const auto set = [&](const char* name, int value) {
            TField* f = table.fieldByName(QString::fromLatin1(name));
            if (nullIds)
                f->clear();
            else
                f->setAsInteger(value);
        };
        set("client_id", 5);
        set("parent_id", 3);
        set("journ_id", 4);
        set("j_docId", 7);
        set("j_table_id", 12);
        set("doc_id", 9);
        table.fieldByName(QStringLiteral("parent"))->setAsString(QStringLiteral("Напитки"));
        table.post();
        before = snapshot();
        log.clear();
    }
    QStringList snapshot() const
    {
        QStringList values;
        for (int i = 0; i < table.fieldCount(); ++i)
            values << table.field(i)->fieldName() + u'=' + (table.field(i)->isNull() ? QStringLiteral("null")
                                                                                      : table.field(i)->asString());
        return values;
    }
    // The log, then the fields that changed.
    QStringList click(TEditorKind kind, const QString& iface, int button, bool editable, QWidget* fm = nullptr,
                      const QString& frameName = QString())
    {
        log.clear();
        TColumnEditor editor;
        editor.kind = kind;
        editor.fmInterface = iface.isEmpty() ? nullptr : TfmManager::findFmInterface(iface);
        TButtonColumn column{&editor, QStringLiteral("Документ"), editable, frameName};
        const QString field = kind == TEditorKind::Modal    ? QStringLiteral("client")
                              : kind == TEditorKind::Folder ? QStringLiteral("parent")
                              : kind == TEditorKind::Journ  ? QStringLiteral("j")
                              : kind == TEditorKind::Doc    ? QStringLiteral("d")
                                                            : QStringLiteral("x");
        fi->columnButtonClick(column, button, fm ? fm : host.data(), &table, field, QStringLiteral("А"));
        QStringList result = log;
        const QStringList after = snapshot();
        for (int i = 0; i < after.size(); ++i)
            if (after[i] != before[i])
                result << QStringLiteral("now ") + after[i];
        closeCards();
        return result;
    }
    void closeCards()
    {
        for (TFmInterface* f : TFmInterface::registry())
            for (int guard = 0; guard < 10 && !f->openForms().empty(); ++guard)
                if (QWidget* w = f->openForms().front().form)
                    w->close();
        flushDeletes();
    }

    TSelection sel;
    TJTable table;
    QPointer<TfmHost> host;
    QStringList log;
    QStringList before;
};

TEST_F(ColumnButtonTest, RuleTable)
{
    const QString journalSD = QStringLiteral("docId;j_docId;docDt;j_docDt;table_id;j_table_id;"
                                             "tableCaption;j_table_caption;amount;j_amount;currency;j_currency");
    struct Case {
        const char* what;
        TEditorKind kind;
        const char* iface;
        int button;
        bool editable;
        QStringList expected;
    };
    const Case cases[] = {
        // Lookup: button 1 opens the card of the chosen record, even read-only.
        {"lookup card", TEditorKind::Modal, "fiClient", 1, false, {"open fiClientCard 5 window"}},
        {"lookup without card", TEditorKind::Modal, "fiPlain", 1, true, {"button client 1"}},
        {"lookup without interface", TEditorKind::Modal, "", 1, true, {"button client 1"}},
        {"lookup chooser is the form's own", TEditorKind::Modal, "fiClient", 0, true, {"button client 0"}},
        // Folder: choose and clear, only when editable.
        {"folder choose", TEditorKind::Folder, "fiGoods", 0, true,
         {"folder tbGoods parent_id/parent Группы товаров deleted"}},
        {"folder choose, no caption", TEditorKind::Folder, "fiPlain", 0, true,
         {"folder tbGoods parent_id/parent Корень deleted"}},
        {"folder choose, no interface", TEditorKind::Folder, "", 0, true,
         {"folder tbGoods parent_id/parent Корень deleted"}},
        {"folder read-only", TEditorKind::Folder, "fiGoods", 0, false, {"button parent 0"}},
        {"folder clear", TEditorKind::Folder, "fiGoods", 1, true, {"now parent_id=null", "now parent=null"}},
        {"folder clear read-only", TEditorKind::Folder, "fiGoods", 1, false, {"button parent 1"}},
        // Journal: the chooser copies the document's fields; button 1 opens it.
        {"journal choose", TEditorKind::Journ, "fiDocJourn", 0, true,
         {QStringLiteral("choose fiBank__ModalDialog____j_docNo j_docNo id/docNo %1 'А' Выбор: Документ")
              .arg(journalSD),
          "closed journ_id", "now journ_id=8"}},
        {"journal read-only", TEditorKind::Journ, "fiDocJourn", 0, false, {"button j 0"}},
        {"journal document", TEditorKind::Journ, "fiDocJourn", 1, false, {"open fiDocSaleCard 7 window"}},
        // Document row.
        {"document choose", TEditorKind::Doc, "fiDocSale", 0, true,
         {"choose fiBank__ModalDialog____d_docNo d_docNo id/docNo docDt;d_docDt 'А' Выбор: Документ",
          "closed doc_id", "now doc_id=8"}},
        {"document read-only", TEditorKind::Doc, "fiDocSale", 0, false, {"button d 0"}},
        {"document card", TEditorKind::Doc, "fiDocSale", 1, false, {"open fiDocSaleCard 9 window"}},
        {"document without card", TEditorKind::Doc, "fiDocJourn", 1, true, {"button d 1"}},
        // Everything else belongs to the entity.
        {"button column", TEditorKind::Button, "", 2, true, {"button x 2"}},
        {"text column", TEditorKind::Text, "", 0, true, {"button x 0"}},
    };
    for (const Case& c : cases) {
        reset();
        EXPECT_EQ(click(c.kind, QString::fromUtf8(c.iface), c.button, c.editable), c.expected) << c.what;
    }
    EXPECT_EQ(TfmFake::live, 0);
}

TEST_F(ColumnButtonTest, NullIdsOpenNothing)
{
    struct Case {
        TEditorKind kind;
        const char* iface;
    };
    for (const Case c : {Case{TEditorKind::Modal, "fiClient"}, Case{TEditorKind::Journ, "fiDocJourn"},
                         Case{TEditorKind::Doc, "fiDocSale"}}) {
        reset(true);
        EXPECT_EQ(click(c.kind, QString::fromLatin1(c.iface), 1, true), QStringList()) << c.iface;
    }
}

TEST_F(ColumnButtonTest, CardsOfAModalFormAreModal)
{
    TfmHost modalForm;
    EXPECT_EQ(click(TEditorKind::Modal, QStringLiteral("fiClient"), 1, true, &modalForm),
              QStringList{QStringLiteral("open fiClientCard 5 modal")});
    EXPECT_EQ(click(TEditorKind::Doc, QStringLiteral("fiDocSale"), 1, true, &modalForm),
              QStringList{QStringLiteral("open fiDocSaleCard 9 modal")});
    EXPECT_EQ(click(TEditorKind::Journ, QStringLiteral("fiDocJourn"), 1, true, &modalForm),
              QStringList{QStringLiteral("open fiDocSaleCard 7 modal")});
    EXPECT_EQ(TfmFake::live, 0);
}

TEST_F(ColumnButtonTest, ChooserOfAFrameIsNamedAfterIt)
{
    const QStringList result =
        click(TEditorKind::Doc, QStringLiteral("fiDocSale"), 0, true, nullptr, QStringLiteral("frLines"));
    ASSERT_FALSE(result.isEmpty());
    EXPECT_TRUE(result[0].startsWith(QStringLiteral("choose fiBank__ModalDialog__frLines___d_docNo ")))
        << result[0].toStdString();
}

TEST_F(ColumnButtonTest, EntityButtonsOnlyForFormsOfItsClass)
{
    TfmHostChild derived;
    QWidget other;
    log.clear();
    TColumnEditor editor;
    editor.kind = TEditorKind::Button;
    const TButtonColumn column{&editor, QString(), true, QString()};
    fi->columnButtonClick(column, 1, &derived, &table, QStringLiteral("x"), QString());
    EXPECT_EQ(log, QStringList{QStringLiteral("button x 1 ?")});
    log.clear();
    fi->columnButtonClick(column, 1, &other, &table, QStringLiteral("x"), QString());
    fi->columnButtonClick(column, 1, nullptr, &table, QStringLiteral("x"), QString());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ColumnButtonTest, FolderClearKeepsAnInsertAndStopsAtARefusal)
{
    table.append();
    table.fieldByName(QStringLiteral("parent_id"))->setAsInteger(3);
    table.fieldByName(QStringLiteral("parent"))->setAsString(QStringLiteral("Напитки"));
    TColumnEditor editor;
    editor.kind = TEditorKind::Folder;
    const TButtonColumn column{&editor, QString(), true, QString()};
    fi->columnButtonClick(column, 1, host, &table, QStringLiteral("parent"), QString());
    EXPECT_EQ(table.state(), TDataSetState::Insert);
    EXPECT_TRUE(table.fieldByName(QStringLiteral("parent_id"))->isNull());
    EXPECT_TRUE(table.fieldByName(QStringLiteral("parent"))->isNull());
    table.cancel();

    table.BeforeEdit = [](TDataSet&) { throw Abort(); };
    EXPECT_THROW(fi->columnButtonClick(column, 1, host, &table, QStringLiteral("parent"), QString()), Abort);
    EXPECT_EQ(table.state(), TDataSetState::Browse);
    EXPECT_EQ(table.fieldByName(QStringLiteral("parent_id"))->asInteger(), 3);
}

TEST_F(ColumnButtonTest, SetUpFaultsAreClearErrors)
{
    TColumnEditor editor;
    editor.kind = TEditorKind::Journ;
    const TButtonColumn journal{&editor, QString(), true, QString()};
    EXPECT_EQ(managerErrorText([&] { fi->columnButtonClick(journal, 0, host, &table, QStringLiteral("j"), QString()); }),
              QStringLiteral("Template interface is not specified."));

    TColumnEditor lookup;
    lookup.kind = TEditorKind::Modal;
    lookup.fmInterface = TfmManager::findFmInterface(QStringLiteral("fiClient"));
    const TButtonColumn column{&lookup, QString(), true, QString()};
    EXPECT_EQ(managerErrorText([&] { fi->columnButtonClick(column, 1, host, &table, QStringLiteral("x"), QString()); }),
              QStringLiteral("Modal pair for \"x\" not found (TSelection.getModalPairByAlias)."));
    TDataSet bare;
    EXPECT_EQ(managerErrorText([&] { fi->columnButtonClick(column, 1, host, &bare, QStringLiteral("client"), QString()); }),
              QStringLiteral("Table has no selection (TFmInterface.columnButtonClick)."));

    // The folder dialogs come later: until then the chooser says so.
    TFmInterface::setFolderFieldChooser(nullptr);
    TColumnEditor folder;
    folder.kind = TEditorKind::Folder;
    const TButtonColumn folderColumn{&folder, QString(), true, QString()};
    EXPECT_EQ(managerErrorText([&] {
                  fi->columnButtonClick(folderColumn, 0, host, &table, QStringLiteral("parent"), QString());
              }),
              QStringLiteral("Не реализовано в этой версии"));
    EXPECT_EQ(TfmFake::live, 0);
}

} // namespace

#include "FmManagerTest.moc"

namespace {

// A main window destroys its document area before the manager it owns; the
// area's viewport still sends events on its way out.
TEST(FmManagerLifetime, DocumentAreaMayGoBeforeItsManager)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QWidget owner;
    auto* area = new QMdiArea(&owner);
    owner.resize(400, 300);
    owner.show();
    TfmManager manager(nullptr, area, dir.filePath(QStringLiteral("zx.xml")));
    area->addSubWindow(new QWidget)->show();
    delete area;
    EXPECT_EQ(manager.mdiArea(), nullptr);
    EXPECT_TRUE(manager.clientRect().isNull());
}

} // namespace
