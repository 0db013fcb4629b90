#pragma once

#include "core/text/Error.h"

#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace zx {

class TDataSet;
class TfmCard;
class TfrPage;
class TInspectorView;
class TJTransport;
class TSelection;

// The refusal of a save that leaves a field the record cannot do without
// empty, naming the field by its caption and, off the header, its page:
// "Не заполнено поле "Наименование"." or
// "Не заполнено поле "Код" на закладке "События".".
QString EmptyFieldMessage(const QString& caption, const QString& pageCaption = QString());

// A column the database refused a NULL for, as the engine names it
// (upper case); table is empty when the engine did not name it.
struct TNotNullColumn {
    QString table;
    QString column;
};
// The column of the engine's NULL refusal ("validation error for column
// "TBVM"."NAME", value "*** null ***""); nothing for any other message.
std::optional<TNotNullColumn> NotNullColumnOf(const QString& message);

// The caption under which a selection shows the column it posts to field
// of its update table: the caption of that column or, when the field is
// the id of a lookup, of the lookup's shown name. Empty when it shows none.
QString SelectionCaptionOf(const TSelection& selection, const QString& field);

// The engine's NULL refusal said with the caption of the field, as the
// selection (or, failing it, the schema the connection knows) names it; any
// other error as it is.
Error TranslateNotNullRefusal(const Error& error, const TSelection& selection, TJTransport* connection);

// Where a card shows one of its fields: a row of the header's inspector or
// of an inspector page, or a cell of a table page in a row the card would
// post.
struct TCardFieldPlace {
    QString caption;
    // Translated; empty in the header.
    QString pageCaption;
    // The tab of the page; -1 in the header.
    int tab = -1;
    QPointer<TInspectorView> inspector;
    int row = -1;
    QPointer<TfrPage> grid;
    QString fieldName;
    qint64 key = 0;
};

// The fields a card requires: the save refuses, before anything is sent,
// while one of them is empty, and the server's refusal of a NULL that still
// gets through is told with the caption the card gives the field.
class TCardRequiredFields {
public:
    explicit TCardRequiredFields(TfmCard& card) : m_card(card) {}

    // The first required field of the record left empty, as the user goes
    // through the card: the header's rows, then the rows of the visible
    // inspector pages in tab order. Read-only fields are the program's to
    // fill and are passed by. The required columns of table pages are not
    // among them: the program fills lines of its own (the cells of a
    // machine, say) that may rightly leave one empty, and what the database
    // cannot do without comes back as its refusal, told by translate.
    std::optional<TCardFieldPlace> firstEmpty() const;
    // Focuses the first empty required field and raises its message.
    void check() const;

    // Where the card shows field of table (names compared without regard to
    // case; an empty table is the header's); nothing when the card does not
    // show it.
    std::optional<TCardFieldPlace> placeOf(const QString& table, const QString& field) const;
    // The engine's NULL refusal with the caption of the field, focused
    // where the card shows it; any other error as it is.
    Error translate(const Error& error) const;

    // Brings the field before the user: its page, its row and column, the
    // keyboard on it.
    void focus(const TCardFieldPlace& place) const;

private:
    std::optional<TCardFieldPlace> emptyRowOf(TInspectorView& view) const;
    std::optional<TCardFieldPlace> rowOf(TInspectorView& view, const QString& fieldName) const;

    TfmCard& m_card;
};

} // namespace zx
