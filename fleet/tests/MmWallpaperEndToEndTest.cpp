// The wallpaper dialog and the progress window against zx-server: numbers
// from setting 1037, uploads and pastes, opening and downloading, deleting,
// the profile's selection and the close question, the names refused before
// a number is taken, the upload cap and cancelling a transfer.

#include "core/connection/AppServerInfo.h"
#include "core/connection/FileTransfer.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "fleet/kit/fmFileProgress.h"
#include "fleet/settings/fmMmWallpaper.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

ZX_SUITE_LABELS(MmWallpaperEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

constexpr qint64 kWpCap = 3 << 20;

QString wpErrorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

} // namespace

class MmWallpaperEndToEnd : public ServerSuite {
public:
    static void SetUpTestSuite()
    {
        startServerWith({QStringLiteral("--faults"), QStringLiteral("--max-upload"), QString::number(kWpCap)});
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(logIn(client));
        ASSERT_TRUE(local.isValid());
        ASSERT_TRUE(temp.isValid());
        TSystemRequests(client).getAppServerInfo(info, 30);
    }

    // The dialog over profile, shown and filled.
    std::unique_ptr<TfmMmWallpaper> open(QStringList& profile)
    {
        auto d = std::make_unique<TfmMmWallpaper>(client, profile);
        d->TempFolder = temp.path();
        d->OpenWithShell = [this](const QString& path) { opened << path; };
        d->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->loaded() || !d->isVisible(); }, 20000));
        return d;
    }
    // The last number setting 1037 handed out, read without taking one.
    QString lastNumber() { return FirstRowText(client, QStringLiteral("select constValue from tbConst where constType = 1037")); }
    QString makeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = local.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString serverPath(const QString& name) { return JoinServerPath(info, {info.dataFolder, QStringLiteral("MmWallpaper"), name}); }
    // The folder's names as the server lists them.
    QStringList serverNames()
    {
        QStringList names;
        for (const auto& [name, size] : WallpaperListing(TSystemRequests(client).getFileList(
                 JoinServerPath(info, {info.dataFolder, QStringLiteral("MmWallpaper")}), QStringLiteral("*.*"), 30)))
            names << name;
        return names;
    }
    QByteArray serverBytes(const QString& name)
    {
        const QString target = local.filePath(QStringLiteral("fetched.bin"));
        QFile::remove(target);
        TFileTransfer(client).downloadFile(serverPath(name), target, 30);
        QFile f(target);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    static QStringList names(const TfmMmWallpaper& d)
    {
        QStringList out;
        for (const TWallpaperEntry& e : d.entries())
            out << (e.checked ? QStringLiteral("+") : QStringLiteral("-")) + e.name;
        return out;
    }
    static void select(TfmMmWallpaper& d, const QString& name)
    {
        const QList<QListWidgetItem*> found = d.edFiles->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        d.edFiles->setCurrentItem(found.front());
    }

    TJClient client;
    TAppServerInfo info;
    QTemporaryDir local;
    QTemporaryDir temp;
    QStringList opened;
    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

TEST_F(MmWallpaperEndToEnd, TheProfilesFilesComeFirstAndMissingOnesAreDroppedOnOk)
{
    QStringList profile{QStringLiteral("003. promo.png"), QStringLiteral("gone.png"), QStringLiteral("001. coffee.png")};
    auto d = open(profile);
    ASSERT_TRUE(d->loaded());
    EXPECT_EQ(names(*d).mid(0, 3), (QStringList{QStringLiteral("+003. promo.png"), QStringLiteral("+001. coffee.png"),
                                                QStringLiteral("-002. snacks.png")}));
    EXPECT_GT(d->getServerFileSize(QStringLiteral("001. COFFEE.PNG")), 0);
    EXPECT_EQ(d->getServerFileSize(QStringLiteral("gone.png")), 0);
    d->okClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(profile, (QStringList{QStringLiteral("003. promo.png"), QStringLiteral("001. coffee.png")}));

    // Nothing to take over: OK ends as Cancel and asks nothing.
    auto again = open(profile);
    again->okClick();
    EXPECT_EQ(again->result(), QDialog::Rejected);
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(MmWallpaperEndToEnd, ClosingWithAChangedSelectionAsksWhetherToKeepIt)
{
    struct Case {
        int answer;
        bool stillOpen;
        QStringList profileAfter;
        int result;
    };
    const QStringList before{QStringLiteral("001. coffee.png"), QStringLiteral("002. snacks.png")};
    const Case cases[] = {{idCancel, true, before, -1},
                          {idNo, false, before, QDialog::Rejected},
                          {idYes, false, {QStringLiteral("002. snacks.png")}, QDialog::Accepted}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        QStringList profile = before;
        auto d = open(profile);
        d->edFiles->item(0)->setCheckState(Qt::Unchecked);
        prompt.clear();
        prompt.answer(c.answer);
        d->close();
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Сохранить изменения?"));
        EXPECT_EQ(d->isVisible(), c.stillOpen);
        EXPECT_EQ(profile, c.profileAfter);
        if (c.result >= 0)
            EXPECT_EQ(d->result(), c.result);
    }
}

TEST_F(MmWallpaperEndToEnd, AddedFilesTakeTheNextNumbersAndArriveTicked)
{
    RunSQL(client, QStringLiteral("delete from tbConst where constType = 1037"));
    QStringList profile;
    auto d = open(profile);
    const QByteArray bytes(70000, 'a');
    d->ChooseAddFile = [&] { return makeFile(QStringLiteral("a.png"), bytes); };
    ASSERT_TRUE(d->addClick());
    EXPECT_EQ(lastNumber(), QStringLiteral("1"));
    d->ChooseAddFile = [&] { return makeFile(QStringLiteral("b.png"), "b"); };
    ASSERT_TRUE(d->addClick());
    EXPECT_EQ(lastNumber(), QStringLiteral("2"));
    EXPECT_EQ(names(*d).mid(names(*d).size() - 2),
              (QStringList{QStringLiteral("+001. a.png"), QStringLiteral("+002. b.png")}));
    EXPECT_EQ(serverBytes(QStringLiteral("001. a.png")), bytes);

    // Reordered and taken over.
    select(*d, QStringLiteral("002. b.png"));
    d->moveClick(true);
    EXPECT_EQ(d->edFiles->currentItem()->text(), QStringLiteral("002. b.png"));
    d->okClick();
    EXPECT_EQ(profile, (QStringList{QStringLiteral("002. b.png"), QStringLiteral("001. a.png")}));
}

TEST_F(MmWallpaperEndToEnd, TwoUsersAddingAtOnceGetTwoNumbers)
{
    TJClient other;
    ASSERT_TRUE(logIn(other));
    QStringList profileA;
    QStringList profileB;
    auto a = open(profileA);
    auto b = std::make_unique<TfmMmWallpaper>(other, profileB);
    b->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->loaded(); }, 20000));
    a->ChooseAddFile = [&] { return makeFile(QStringLiteral("x.png"), QByteArray(50000, 'x')); };
    b->ChooseAddFile = [&] { return makeFile(QStringLiteral("y.png"), QByteArray(50000, 'y')); };
    // While the first user's file is on its way, the second adds his.
    bool nested = false;
    const TfmFileProgress::TWorkerStep previous = TfmFileProgress::setWorkerStep([&](TfmFileProgress&, qint64) {
        if (nested)
            return;
        nested = true;
        QMetaObject::invokeMethod(b.get(), [&] { EXPECT_TRUE(b->addClick()); }, Qt::BlockingQueuedConnection);
    });
    EXPECT_TRUE(a->addClick());
    TfmFileProgress::setWorkerStep(previous);
    ASSERT_TRUE(nested);
    const QString nameA = a->entries().back().name;
    const QString nameB = b->entries().back().name;
    EXPECT_TRUE(nameA.endsWith(QStringLiteral(". x.png")));
    EXPECT_TRUE(nameB.endsWith(QStringLiteral(". y.png")));
    EXPECT_NE(nameA.left(nameA.indexOf(QLatin1Char('.'))), nameB.left(nameB.indexOf(QLatin1Char('.'))));
    EXPECT_EQ(serverBytes(nameA), QByteArray(50000, 'x'));
    EXPECT_EQ(serverBytes(nameB), QByteArray(50000, 'y'));
}

TEST_F(MmWallpaperEndToEnd, PastedPicturesAreNumberedAndTheirTemporaryCopyGoes)
{
    QStringList profile;
    auto d = open(profile);
    // Nothing on the clipboard: nothing taken.
    QGuiApplication::clipboard()->clear();
    const QString before = lastNumber();
    EXPECT_FALSE(d->pasteClick());
    EXPECT_EQ(lastNumber(), before);

    // A bitmap whose name a failed try left behind.
    const QString number = WallpaperNumberText(before.toLongLong() + 1);
    const QString leftover = QDir(temp.path()).filePath(number + QStringLiteral(". image.bmp"));
    {
        QFile f(leftover);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    ASSERT_TRUE(d->pasteClick());
    const QString pasted = number + QStringLiteral(". image_1.bmp");
    EXPECT_EQ(names(*d).back(), QStringLiteral("+") + pasted);
    EXPECT_TRUE(serverNames().contains(pasted));
    EXPECT_TRUE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(QDir(temp.path()).filePath(pasted)));
    QImage back;
    ASSERT_TRUE(back.loadFromData(serverBytes(pasted)));
    EXPECT_EQ(back.size(), picture.size());

    // A copied picture file goes up under its own name.
    const QString file = makeFile(QStringLiteral("copied.png"), {});
    ASSERT_TRUE(picture.save(file, "PNG"));
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file)});
    QGuiApplication::clipboard()->setMimeData(mime);
    ASSERT_TRUE(d->pasteClick());
    EXPECT_EQ(names(*d).back(), QStringLiteral("+%1. copied.png").arg(WallpaperNumberText(before.toLongLong() + 2)));
}

TEST_F(MmWallpaperEndToEnd, OpeningKeepsAnEarlierCopyAndDownloadingOverwritesTheChosenFile)
{
    QStringList profile;
    auto d = open(profile);
    const QByteArray server = serverBytes(QStringLiteral("002. snacks.png"));
    ASSERT_FALSE(server.isEmpty());
    const QString first = QDir(temp.path()).filePath(QStringLiteral("002. snacks.png"));
    {
        QFile f(first);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    select(*d, QStringLiteral("002. snacks.png"));
    const QString written = d->openClick();
    EXPECT_EQ(written, QDir(temp.path()).filePath(QStringLiteral("002. snacks_1.png")));
    EXPECT_EQ(opened, QStringList{written});
    QFile w(written);
    ASSERT_TRUE(w.open(QIODevice::ReadOnly));
    EXPECT_EQ(w.readAll(), server);
    QFile kept(first);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));

    const QString target = makeFile(QStringLiteral("chosen.png"), "old");
    QString proposed;
    d->ChooseSaveFile = [&](const QString& name) {
        proposed = name;
        return target;
    };
    ASSERT_TRUE(d->downloadClick());
    EXPECT_EQ(proposed, QStringLiteral("002. snacks.png"));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), server);
}

TEST_F(MmWallpaperEndToEnd, DeletingAsksFirstAndRemovesTheServersFile)
{
    QStringList profile;
    auto d = open(profile);
    d->ChooseAddFile = [&] { return makeFile(QStringLiteral("doomed.png"), "d"); };
    ASSERT_TRUE(d->addClick());
    const QString name = d->entries().back().name;
    select(*d, name);
    prompt.answer({idNo, idYes});
    EXPECT_FALSE(d->deleteClick());
    EXPECT_TRUE(serverNames().contains(name));
    EXPECT_TRUE(d->deleteClick());
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Удалить файл \"%1\"?").arg(name));
    EXPECT_FALSE(serverNames().contains(name));
    EXPECT_FALSE(names(*d).contains(QStringLiteral("+") + name));
}

TEST_F(MmWallpaperEndToEnd, BadLocalNamesAreRefusedBeforeANumberIsTaken)
{
    QStringList profile;
    auto d = open(profile);
    const QStringList shown = names(*d);
    const QString before = lastNumber();
    for (const QString& bad : {QStringLiteral("two\nlines.png"), QStringLiteral("back\\slash.png"),
                               QStringLiteral("日本.png")}) {
        SCOPED_TRACE(bad.toStdString());
        const QString path = makeFile(bad, "z");
        ASSERT_TRUE(QFileInfo::exists(path));
        d->ChooseAddFile = [&] { return path; };
        EXPECT_FALSE(wpErrorOf([&] { d->addClick(); }).isEmpty());
        EXPECT_EQ(lastNumber(), before);
        EXPECT_EQ(names(*d), shown);
    }
}

TEST_F(MmWallpaperEndToEnd, AnUploadOverTheCapShowsTheServersTextAndLeavesTheList)
{
    QStringList profile;
    auto d = open(profile);
    const QStringList shown = names(*d);
    d->ChooseAddFile = [&] { return makeFile(QStringLiteral("huge.mp4"), QByteArray(kWpCap + 1, 'h')); };
    const QString error = wpErrorOf([&] { d->addClick(); });
    EXPECT_TRUE(error.contains(QStringLiteral("--max-upload"))) << error.toStdString();
    EXPECT_EQ(names(*d), shown);
    for (const QString& name : serverNames())
        EXPECT_FALSE(name.endsWith(QStringLiteral("huge.mp4"))) << name.toStdString();
    // The main connection is still in step.
    EXPECT_FALSE(serverNames().isEmpty());
}

TEST_F(MmWallpaperEndToEnd, AListingThatNeverComesClosesTheDialogWithAWarning)
{
    TJClient control;
    ASSERT_TRUE(logIn(control));
    ControlServer(control, {QStringLiteral("drop,kind=6")});
    QStringList profile{QStringLiteral("001. coffee.png")};
    auto d = open(profile);
    ControlServer(control, {QStringLiteral("clear")});
    EXPECT_FALSE(d->loaded());
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_FALSE(prompt.lastQuestion().text.isEmpty());
    EXPECT_EQ(profile, QStringList{QStringLiteral("001. coffee.png")});
}

TEST_F(MmWallpaperEndToEnd, TheProgressWindowMovesFilesBothWaysAndStopsWhenCancelled)
{
    const QByteArray bytes(2 << 20, 'q');
    const QString source = makeFile(QStringLiteral("big.bin"), bytes);
    const QString remote = serverPath(QStringLiteral("900. big.bin"));
    EXPECT_EQ(TfmFileProgress::upload(client, source, remote, true), remote);
    const QString back = local.filePath(QStringLiteral("back.bin"));
    EXPECT_EQ(TfmFileProgress::download(client, remote, back, false, bytes.size()), back);
    QFile f(back);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);

    // "Отмена" pressed while the bytes flow: the worker stops at its next
    // piece and nothing is left of the download.
    int steps = 0;
    const TfmFileProgress::TWorkerStep previous = TfmFileProgress::setWorkerStep([&](TfmFileProgress& dialog, qint64) {
        if (++steps == 1)
            QMetaObject::invokeMethod(dialog.btCancel, &QPushButton::click, Qt::BlockingQueuedConnection);
    });
    const QString partial = local.filePath(QStringLiteral("partial.bin"));
    EXPECT_EQ(wpErrorOf([&] { TfmFileProgress::download(client, remote, partial, false, bytes.size()); }),
              QStringLiteral("Операция отменена пользователем."));
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(QDir(local.path()).entryList({QStringLiteral("partial*")}, QDir::Files | QDir::Hidden).isEmpty());
    steps = 0;
    EXPECT_EQ(wpErrorOf([&] { TfmFileProgress::upload(client, source, serverPath(QStringLiteral("901. big.bin")), true); }),
              QStringLiteral("Операция отменена пользователем."));
    EXPECT_EQ(steps, 1);
    TfmFileProgress::setWorkerStep(previous);
    // The main connection went untouched by either.
    EXPECT_TRUE(serverNames().contains(QStringLiteral("900. big.bin")));
}
