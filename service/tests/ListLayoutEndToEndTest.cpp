// Every list of the reference directories, the machine windows and the
// service documents, opened as its menu command opens it in a 1280 × 800
// main window and walked through each folder of its tree: the captions of
// its columns and bands, the values of its first screen of rows and the
// names its folder tree shows read whole, also after the rows changed.

#include "core/data/Field.h"
#include "framework/base/Availability.h"
#include "framework/base/FmInterface.h"
#include "framework/controls/FolderTree.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/fmMain.h"
#include "service/tests/CutTexts.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ListLayoutEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class ListLayoutEndToEnd : public ServiceSuite {
public:
    static void SetUpTestSuite() { startServer(); }
};

// The folders of a list's tree, by key.
QList<TJValue> FoldersOf(TfmTable& list)
{
    QList<TJValue> out;
    TDataSet& tree = list.tbTree;
    if (!tree.active() || !list.treeList->isVisible())
        return out;
    const TField* id = tree.fieldByName(QStringLiteral("id"));
    for (int r = 0; r < tree.recordCount(); ++r)
        if (const TJValue key = id->valueAt(tree.recordAt(r)); !key.isNull())
            out << key;
    return out;
}

TEST_F(ListLayoutEndToEnd, EveryListShowsItsTextsWholeInEveryFolderAt1280By800)
{
    TScriptedPrompt answers{idOk};
    TPromptServiceScope answering(&answers);
    TfmMain main(context);
    showAt1280By800(main);
    QStringList lists;
    for (TFmInterface* fi : TFmInterface::registry())
        if (fi->FormClass == QLatin1String("TfmTable") && TAvailability::interfaceAvailable(fi->objectName()))
            lists << fi->objectName();
    lists.sort();
    ASSERT_TRUE(lists.contains(QStringLiteral("fiNomenclature")));
    ASSERT_TRUE(lists.contains(QStringLiteral("fiVMModel")));
    int checked = 0;
    for (const QString& name : lists) {
        SCOPED_TRACE(name.toStdString());
        QPointer<TfmTable> list = openLoadedList(name.toUtf8().constData());
        if (!list)
            continue;
        // The widths follow the rows once control is back in the event loop.
        QTest::qWait(20);
        QStringList cut = CutTexts(*list);
        for (const TJValue& folder : FoldersOf(*list)) {
            if (!list || !list->treeList->locateFolder(folder))
                break;
            QTest::qWait(20);
            if (list)
                cut << CutTexts(*list);
        }
        cut.removeDuplicates();
        EXPECT_EQ(cut, QStringList()) << name.toStdString();
        ++checked;
        if (list)
            list->close();
        QApplication::processEvents();
    }
    EXPECT_GT(checked, 20);
}

} // namespace
