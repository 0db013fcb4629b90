/*
 * Edits two prohibition dates as free text and keeps them on the server as settings 1008 and 5.
 * load() fetches both in one request and shows them in the interface language's format; save()
 * parses both editors, converts them to the server's fixed format and sends them together.
 * typedDate() is the strict side of the round trip: an empty editor means no date, and text that
 * fits no known pattern raises an error that stops the save. SettingsCodec supplies the stored
 * form.
 */
#include "tasks/admin/fmEditingProhibitionDate.h"

#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Translate.h"
#include "tasks/admin/SettingsCodec.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace zx {

namespace {

// What the editor shows: the interface language's short date and time, with
// seconds ("10.12.2026 00:00:00"), whatever LANG says.
QString shownFormat()
{
    QString f = InterfaceLocale().dateFormat(QLocale::ShortFormat);
    // A two-digit year would turn 1925 into 2025 on the way back.
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    // Display, placeholder and parsing share this one format, so a text that load() has shown
    // parses again on save.
    return f + QStringLiteral(" HH:mm:ss");
}

QLineEdit* dateEdit(QWidget* owner, const char* name, const QString& hint)
{
    auto* e = new QLineEdit(owner);
    e->setObjectName(QLatin1String(name));
    e->setToolTip(Translate(hint));
    e->setPlaceholderText(shownFormat());
    e->setClearButtonEnabled(true);
    return e;
}

} // namespace

TfmEditingProhibitionDate::TfmEditingProhibitionDate(TJTransport& connection, QWidget* parent)
    : TParamsDialog(connection, QStringLiteral("fmEditingProhibitionDate"),
                    QStringLiteral("Запрет редактирования документов"), parent)
{
    edDate = dateEdit(this, "edDate",
                      QStringLiteral("Попытки создания, изменения и удаления документов с датой, предществующей или "
                                     "равной дате запрета редактирования, будут блокироваться системой"));
    edLoadingDate = dateEdit(this, "edLoadingDate",
                             QStringLiteral("Планы обмена с установленным флагом \"Учитывать дату запрета загрузки "
                                            "документов\" не будут загружать изменения, затрагивающие интервал до "
                                            "указанной даты"));
    QGridLayout* g = addGroup(QStringLiteral("Запрет редактирования в Зорвиксе"));
    g->addWidget(new QLabel(Translate(QStringLiteral("Дата:")), this), 0, 0);
    g->addWidget(edDate, 0, 1);
    g = addGroup(QStringLiteral("Запрет загрузки при обмене данными"));
    g->addWidget(new QLabel(Translate(QStringLiteral("Дата:")), this), 0, 0);
    g->addWidget(edLoadingDate, 0, 1);
    finishLayout();
    resize(420, sizeHint().height());
    // setText raises textChanged as well when it changes the text, so filling the editors from
    // load() also reaches setModified.
    for (QLineEdit* e : {edDate, edLoadingDate})
        connect(e, &QLineEdit::textChanged, this, [this] { setModified(); });
}

QDateTime TfmEditingProhibitionDate::typedDate(const QString& text)
{
    const QString t = text.trimmed();
    // An invalid date-time becomes an empty text in dateStored, so clearing an editor and saving
    // removes the date.
    if (t.isEmpty())
        return QDateTime();
    const QLocale locale = InterfaceLocale();
    // Takes what stands before the first blank: "dd.MM.yyyy HH:mm:ss" gives "dd.MM.yyyy", on which
    // the shorter patterns are built.
    const QString date = shownFormat().section(u' ', 0, 0);
    // Seconds, then the whole time, may be left out: "10.12.2026" fails the first two patterns,
    // matches the third and means midnight.
    for (const QString& f : {shownFormat(), date + QStringLiteral(" HH:mm"), date}) {
        const QDateTime v = locale.toDateTime(t, f);
        if (v.isValid())
            return v;
    }
    // What the server stores reads back too, on any locale.
    const QDateTime stored = TSettingsCodec::dateRead(t);
    if (stored.isValid())
        return stored;
    throw Error(TranslateFmt(QStringLiteral("\"%\" - неверная дата и время."), {t}));
}

void TfmEditingProhibitionDate::load()
{
    const QStringList v = TSystemRequests(connection()).getConsts({1008, 5}, kTimeoutSec);
    // The values are taken by position below, so the reply must hold one for each of the two
    // settings asked for.
    if (v.size() != 2)
        throw Error(Translate(QStringLiteral("Сервер вернул не все параметры.")));
    const auto show = [](QLineEdit* e, const QString& stored) {
        // A stored text that is empty, unreadable or the zero date leaves the editor empty and
        // raises no error.
        const QDateTime d = TSettingsCodec::dateRead(stored);
        e->setText(d.isValid() ? InterfaceLocale().toString(d, shownFormat()) : QString());
    };
    show(edDate, v[0]);
    show(edLoadingDate, v[1]);
}

void TfmEditingProhibitionDate::save()
{
    // Both are read before anything is sent: one bad date writes neither.
    const QString date = TSettingsCodec::dateStored(typedDate(edDate->text()));
    const QString loading = TSettingsCodec::dateStored(typedDate(edLoadingDate->text()));
    // The values must stand in the order of the setting numbers: the editing date for 1008, the
    // loading date for 5.
    TSystemRequests(connection()).setConsts({1008, 5}, {date, loading}, kTimeoutSec);
}

} // namespace zx
