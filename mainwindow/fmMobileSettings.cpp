/*
 * Builds a settings dialog whose values live on the server as numbered constants, three of them
 * folder ids and four of them flags. The constructor lays out the groups, and user changes to the
 * folders or the enabled check boxes call setModified. load fetches all the constants in one
 * request, resolves the folder ids to names with one query and fills the controls, while save
 * sends the controls' state back in one request. Both address values by position in constNumbers,
 * so that list, the indexes in load and the value list in save must change together.
 */
#include "mainwindow/fmMobileSettings.h"

#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/controls/fmFolderFieldDialog.h"
#include "mainwindow/ParamsCodec.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace zx {

namespace {

QCheckBox* mobileCheck(QWidget* owner, const QString& caption, const char* name)
{
    auto* box = new QCheckBox(Translate(caption), owner);
    // The two fixed boxes of the constructor pass a null name and keep an empty object name.
    if (name)
        box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

const std::vector<int>& TfmMobileSettings::constNumbers()
{
    // The position matters, not just the number: 1023 is v[0] in load and the first value in save,
    // 1036 is v[6] and the last. Append new numbers at the end, or renumber both methods.
    static const std::vector<int> numbers{1023, 1024, 1026, 1027, 1028, 1031, 1036};
    return numbers;
}

TfmMobileSettings::TfmMobileSettings(TJTransport& connection, QWidget* parent)
    : TParamsDialog(connection, QStringLiteral("fmMobileSettings"), QStringLiteral("Параметры мобильных приложений"),
                    parent)
{
    QGridLayout* grid = addGroup(QStringLiteral("Номенклатура"));
    addFolderEdit(grid, 0, QStringLiteral("Папка расходных материалов:"), "edFiller", edFiller);
    addFolderEdit(grid, 1, QStringLiteral("Папка снеков:"), "edSnack", edSnack);
    addFolderEdit(grid, 2, QStringLiteral("Папка напитков:"), "edDrink", edDrink);

    grid = addGroup(QStringLiteral("Документы обслуживания"));
    edUseOperatorFormAuthor = mobileCheck(
        this, QStringLiteral("Устанавливать автора бланка обслуживания в качестве сотрудника"), "edUseOperatorFormAuthor");
    grid->addWidget(edUseOperatorFormAuthor, 0, 0, 1, 4);

    grid = addGroup(QStringLiteral("Бланки обслуживания"));
    grid->addWidget(
        new QLabel(Translate(QStringLiteral("Объединять бланки с документами обслуживания ТА следующих типов:")), this),
        0, 0, 1, 4);
    // Loading always merges: shown for completeness, never changed.
    QCheckBox* loading = mobileCheck(this, QStringLiteral("Загрузка (неотключаемая опция)"), nullptr);
    QCheckBox* both = mobileCheck(this, QStringLiteral("Инкассация + Загрузка (неотключаемая опция)"), nullptr);
    // These two are locals: load and save never touch them, so their state is not stored.
    for (QCheckBox* fixed : {loading, both}) {
        fixed->setChecked(true);
        fixed->setEnabled(false);
    }
    edAttachTuning = mobileCheck(this, QStringLiteral("Настройка"), "edAttachTuning");
    edAttachCollection = mobileCheck(this, QStringLiteral("Инкассация"), "edAttachCollection");
    grid->addWidget(loading, 1, 0, 1, 4);
    grid->addWidget(both, 2, 0, 1, 4);
    grid->addWidget(edAttachTuning, 3, 0, 1, 4);
    grid->addWidget(edAttachCollection, 4, 0, 1, 4);

    grid = addGroup(QStringLiteral("Сроки годности"));
    edSnackKeepingTime = mobileCheck(this, QStringLiteral("Ручной ввод сроков годности снеков"), "edSnackKeepingTime");
    grid->addWidget(edSnackKeepingTime, 0, 0, 1, 4);

    finishLayout();
    // clicked comes from the user's action, not from setChecked, so filling the boxes in load does
    // not mark the dialog as modified.
    for (QCheckBox* box : {edUseOperatorFormAuthor, edAttachTuning, edAttachCollection, edSnackKeepingTime})
        connect(box, &QCheckBox::clicked, this, [this] { setModified(); });
}

void TfmMobileSettings::addFolderEdit(QGridLayout* grid, int row, const QString& caption, const char* name,
                                      TFolderEdit& target)
{
    // Runs first because the click connection below needs target.button, which this method does
    // not create itself.
    addChosenEdit(grid, row, caption, name, target);
    target.clearButton = new QToolButton(this);
    target.clearButton->setObjectName(QLatin1String(name) + QStringLiteral("Clear"));
    target.clearButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear")));
    // An icon theme may lack this icon; the letter keeps the button from being blank.
    if (target.clearButton->icon().isNull())
        target.clearButton->setText(QStringLiteral("X"));
    target.clearButton->setToolTip(Translate(QStringLiteral("Очистить")));
    grid->addWidget(target.clearButton, row, 3);
    // Both handlers hold target by reference, so it must live as long as the dialog, as the member
    // edits do; a local would dangle.
    connect(target.button, &QToolButton::clicked, this, [this, &target] { Guarded([&] { chooseFolder(target); }); });
    connect(target.clearButton, &QToolButton::clicked, this, [this, &target] { clearFolder(target); });
}

void TfmMobileSettings::chooseFolder(TFolderEdit& target)
{
    // The chooser works on copies, so a cancelled choice leaves the target as it was.
    qint64 id = target.id;
    QString name = target.edit->text();
    if (!TfmFolderFieldDialog::chooseFolder(QStringLiteral("tbNomenclature"), Translate(QStringLiteral("Номенклатура")),
                                            false, &connection(), id, name))
        return;
    // Choosing the same folder again is no change to save, yet its text is still refreshed below,
    // for example after a rename.
    if (id != target.id) {
        target.id = id;
        setModified();
    }
    target.edit->setText(name);
}

void TfmMobileSettings::clearFolder(TFolderEdit& target)
{
    // Id 0 stands for no folder, so clearing then must not mark the dialog as modified.
    if (!target.id)
        return;
    target.id = 0;
    target.edit->clear();
    setModified();
}

void TfmMobileSettings::load()
{
    // Both server calls precede the first change to a control, so a failure in either leaves the
    // dialog's fields as they were.
    const QStringList v = TSystemRequests(connection()).getConsts(constNumbers(), kTimeoutSec);
    // The fixed indexes up to v[6] below rely on exactly seven values.
    if (v.size() != qsizetype(constNumbers().size()))
        throw Error(Translate(QStringLiteral("Сервер вернул не все параметры.")));
    const QString list = TParamsCodec::idList({v[0], v[1], v[6]});
    TJTable names;
    // An empty list would give "in ()", which is not valid SQL, so the query is skipped.
    if (!list.isEmpty()) {
        names.setJClient(&connection());
        names.setSQL({QStringLiteral("select id, name from tbNomenclature where id in (") + list + u')'});
        names.selectFromDB(kTimeoutSec);
    }
    const auto show = [&](TFolderEdit& target, const QString& stored) {
        target.id = 0;
        target.edit->clear();
        const qint64 id = TParamsCodec::id(stored);
        if (!id)
            return;
        // An id without a row shows the placeholder text while target.id stays 0, so the text
        // alone does not tell whether a folder is set.
        if (names.locate(QStringLiteral("id"), TJValue(id))) {
            target.id = id;
            target.edit->setText(names.fieldByName(QStringLiteral("name"))->asString());
        } else {
            target.edit->setText(Translate(QStringLiteral("<Элемент не найден>")));
        }
    };
    // Indexes follow constNumbers, not the order on screen, where the filler folder comes before
    // the snack one.
    show(edSnack, v[0]);
    show(edFiller, v[1]);
    show(edDrink, v[6]);
    edUseOperatorFormAuthor->setChecked(TParamsCodec::flag(v[2]));
    edAttachCollection->setChecked(TParamsCodec::flag(v[3], true));
    edAttachTuning->setChecked(TParamsCodec::flag(v[4], true));
    edSnackKeepingTime->setChecked(TParamsCodec::flag(v[5]));
}

void TfmMobileSettings::save()
{
    // Values go in the order of constNumbers: the fourth, for 1027, is edAttachCollection,
    // although edAttachTuning stands above it in the window.
    TSystemRequests(connection())
        .setConsts(constNumbers(),
                   {TParamsCodec::idStored(edSnack.id), TParamsCodec::idStored(edFiller.id),
                    TParamsCodec::flagStored(edUseOperatorFormAuthor->isChecked()),
                    TParamsCodec::flagStored(edAttachCollection->isChecked()),
                    TParamsCodec::flagStored(edAttachTuning->isChecked()),
                    TParamsCodec::flagStored(edSnackKeepingTime->isChecked()), TParamsCodec::idStored(edDrink.id)},
                   kTimeoutSec);
}

} // namespace zx
