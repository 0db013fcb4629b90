// Subdivisions on zx-server through the list and the card: the counts of
// undeleted points and machines, the firms a limited login sees, and the
// points page that opens the point card for a new or a chosen point.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frTable.h"
#include "mainwindow/MainMenu.h"
#include "reference/SubdivisionInterfaces.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

ZX_SUITE_LABELS(SubdivisionsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kSaveSubdivisionFirst =
    QStringLiteral("Перед созданием торговой точки необходимо сохранить карточку подразделения.");

TfrTable* pointsPage(TfmCard& card)
{
    return qobject_cast<TfrTable*>(card.getFrameByPage(TSubdivisionInterfaces::pagePoints()));
}

// The point card with the subdivision in its header whatever stage the point
// card has reached; put back when the test ends.
class PointCardWithSubdivision {
public:
    explicit PointCardWithSubdivision(TFmInterface* pointCard) : m_fi(pointCard), m_own(pointCard->OnFormCreate)
    {
        m_fi->OnFormCreate = [this](TFmCreateArgs& a) {
            if (m_own)
                m_own(a);
            if (!a.sel->columnExists(QStringLiteral("subdivision_id")))
                a.sel->AddModalColumn(QStringLiteral("Main.subdivision_id tbSubdivision id name"), QString(),
                                      QStringLiteral("*"));
        };
    }
    ~PointCardWithSubdivision() { m_fi->OnFormCreate = m_own; }

private:
    TFmInterface* m_fi;
    TFmInterface::TEvent<TFmCreateArgs> m_own;
};

} // namespace

// Adds a subdivision and saves cards: a server of its own.
class SubdivisionsEndToEnd : public ReferenceSuite {
public:
    static void SetUpTestSuite()
    {
        startServer({QStringLiteral("insert into tbSubdivision (name, firm_id) values ('Без точек', 1)"),
                     // The operator may open subdivision cards too.
                     QStringLiteral("insert into tbGUIObject (objectType, name, caption) values (3, 'SubdivisionCard', "
                                    "'Подразделение')"),
                     QStringLiteral("insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, "
                                    "canDelete, canMarkAsDeleted, canDoActions) select r.id, g.id, 1, 1, 1, 0, 0, 1 "
                                    "from tbRole r, tbGUIObject g where r.name = 'Оператор' and g.objectType = 3 and "
                                    "g.name = 'SubdivisionCard'")});
    }
};

TEST_F(SubdivisionsEndToEnd, TheListCountsUndeletedPointsAndTheUndeletedMachinesAtThem)
{
    TfmMain main(context);
    main.show();
    main.mainMenu()->item(QStringLiteral("mnSubdivision"))->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiSubdivision"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active(); }, 20000));

    // Point 76 of subdivision 2 is closed; machine 38 at point 72 is written
    // off; machine 37 stands at no point.
    const QString empty = QStringLiteral("Без точек");
    const QString noPoints = value(QStringLiteral("select id from tbSubdivision where name = '") + empty +
                                   QStringLiteral("'"));
    ASSERT_EQ(value(QStringLiteral("select isDeleted || ':' || point_id from tbVM where id = 38")),
              QStringLiteral("1:72"));
    ASSERT_EQ(value(QStringLiteral("select point_id from tbVM where id = 37")), QStringLiteral("null"));
    // The undeleted machines standing at the subdivision's points, whatever
    // other machines the demo places there.
    const auto undeletedAt = [&](const QString& subdivision) {
        return value(QStringLiteral("select count(*) from tbVM v join tbPoint p on p.id = v.point_id "
                                    "where v.isDeleted = 0 and p.subdivision_id = ") +
                     subdivision);
    };
    // Subdivision 1 holds the written-off machine 38 besides its three.
    EXPECT_EQ(undeletedAt(QStringLiteral("1")), QStringLiteral("3"));
    struct TCounts {
        QString id;
        const char* points;
        QString machines;
    };
    for (const TCounts& c : {TCounts{QStringLiteral("1"), "2", QStringLiteral("3")},
                             // 73 and the service plan's car wash and pool.
                             TCounts{QStringLiteral("2"), "3", undeletedAt(QStringLiteral("2"))},
                             // 74, the three points served by schedule and the
                             // service plan's library and exhibition hall.
                             TCounts{QStringLiteral("3"), "6", undeletedAt(QStringLiteral("3"))},
                             TCounts{noPoints, "null", QStringLiteral("null")}}) {
        ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(c.id.toInt()))) << c.id.toStdString();
        EXPECT_EQ(CellText(list->table, "point_cnt"), QLatin1String(c.points)) << c.id.toStdString();
        EXPECT_EQ(CellText(list->table, "vm_cnt"), c.machines) << c.id.toStdString();
    }
    EXPECT_EQ(list->table.recordCount(), 4);
}

TEST_F(SubdivisionsEndToEnd, ALoginLimitedToTheFirstFirmSeesOnlyItsSubdivisions)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    main.mainMenu()->item(QStringLiteral("mnSubdivision"))->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiSubdivision"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active(); }, 20000));
    QStringList ids;
    for (list->table.first(); !list->table.eof(); list->table.next())
        ids << CellText(list->table, "id");
    ids.sort();
    // The subdivision added by the suite belongs to the first firm too.
    const QString added = value(QStringLiteral("select id from tbSubdivision where name = 'Без точек'"));
    EXPECT_EQ(ids, (QStringList{QStringLiteral("1"), QStringLiteral("2"), added}));

    // The card of the other firm's subdivision finds no record.
    fi("fiSubdivisionCard")->open({}, QStringLiteral("3"), false);
    QPointer<TfmCard> other = lastForm<TfmCard>(fi("fiSubdivisionCard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !other || !other->firstLoad; }, 20000));
    EXPECT_FALSE(other) << "the card closes";
    ASSERT_FALSE(prompt.questions().isEmpty());
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
}

TEST_F(SubdivisionsEndToEnd, ANewPointWaitsForTheSubdivisionToBeSavedThenGetsItFilledIn)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    PointCardWithSubdivision withSubdivision(fi("fiPointCard"));
    TfmCard* card = openCard("fiSubdivisionCard", QString());
    ASSERT_TRUE(card);
    TfrTable* points = pointsPage(*card);
    ASSERT_TRUE(points);
    EXPECT_TRUE(points->mnInsert->isVisible());
    EXPECT_FALSE(points->mnDelete->isVisible());
    EXPECT_FALSE(points->mnCopyRec->isVisible());
    EXPECT_FALSE(points->gridEditing());

    points->insertClick();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Info);
    EXPECT_EQ(prompt.lastQuestion().text, kSaveSubdivisionFirst);
    EXPECT_TRUE(fi("fiPointCard")->openForms().empty()) << "no point card before the subdivision is saved";
    EXPECT_EQ(points->table.recordCount(), 0) << "and no row in the grid either";

    setField(card->table, "name", TJValue(QStringLiteral("Зеленоград")));
    setField(card->table, "firm_id", TJValue(1));
    card->apply(true);
    const QString id = value(QStringLiteral("select id from tbSubdivision where name = 'Зеленоград'"));
    ASSERT_EQ(CellText(card->table, "id"), id);

    points->insertClick();
    TfmCard* point = loaded(lastForm<TfmCard>(fi("fiPointCard")));
    ASSERT_TRUE(point);
    EXPECT_EQ(CellText(point->table, "subdivision_id"), id);
    EXPECT_EQ(CellText(point->table, "subdivision"), QStringLiteral("Зеленоград"));
    EXPECT_TRUE(TfmManager::envelopeOf(point)) << "an ordinary window beside its subdivision's";
    EXPECT_EQ(prompt.questions().size(), 1);
    point->table.cancel();
}

TEST_F(SubdivisionsEndToEnd, EditingAPointOpensItsCardModallyExactlyFromAModalSubdivisionCard)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();

    // The point card's openings as requested; a modal one ends at once.
    struct TOpening {
        QString key;
        bool modal;
        QVariantList values;
    };
    std::vector<TOpening> openings;
    const QString standIn = QStringLiteral("TfmPointOpeningStandIn");
    TfmManager::registerFormClass(standIn, [&] {
        const TOpenRequest& r = TFmInterface::fmManager()->request();
        openings.push_back({r.requestKey, r.requestModal, r.requestValues});
        auto* form = new QWidget;
        if (r.requestModal)
            QTimer::singleShot(0, form, &QWidget::hide);
        return form;
    });
    TFmInterface* pointCard = fi("fiPointCard");
    const QString ownClass = pointCard->FormClass;
    pointCard->FormClass = standIn;
    const auto restore = qScopeGuard([&] {
        pointCard->FormClass = ownClass;
        TfmManager::unregisterFormClass(standIn);
    });
    const auto editAndInsert = [&](TfmCard& card) {
        TfrTable* points = pointsPage(card);
        ASSERT_TRUE(points);
        ASSERT_TRUE(points->table.locate(QStringLiteral("id"), TJValue(75)));
        points->editClick();
        points->insertClick();
    };

    TfmCard* window = openCard("fiSubdivisionCard", QStringLiteral("1"));
    ASSERT_TRUE(window);
    editAndInsert(*window);

    ASSERT_TRUE(inModalCard("fiSubdivisionCard", QStringLiteral("1"), editAndInsert));

    ASSERT_EQ(openings.size(), 4u);
    const QVariantList newPoint = {QStringLiteral("subdivision_id"), 1, QStringLiteral("subdivision"),
                                   QStringLiteral("Москва, центр")};
    for (int i = 0; i < 4; ++i) {
        const bool edit = i % 2 == 0;
        EXPECT_EQ(openings[size_t(i)].key, edit ? QStringLiteral("75") : QString()) << i;
        EXPECT_EQ(openings[size_t(i)].modal, i >= 2) << i;
        EXPECT_EQ(openings[size_t(i)].values, edit ? QVariantList() : newPoint) << i;
    }
    EXPECT_TRUE(prompt.questions().isEmpty());
}
