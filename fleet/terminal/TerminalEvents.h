#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariant>

class QAbstractButton;
class QWidget;

namespace zx {

class TCover;
class TDataSet;
class TFmInterface;
class TfrTable;

// The terminals' events as every list of them shows them: an icon per kind
// and the six groups a user may narrow a list down to.

// The icon column's value: the kind, but a machine state (44) shows whether
// it came with a text (51, a fault) or without (52, back to work).
QString terminalEventImageExpression();

// The kinds that have an icon, in the order of imTerminalLog().
const QList<int>& terminalEventImageValues();
// One 16-pixel icon per value of terminalEventImageValues().
const QList<QIcon>& imTerminalLog();
// Makes the current column of c the icon column of an events list.
void setupEventImageColumn(TCover& c);

// ---- Groups: bit 1 machine state, 2 terminal power, 4 connection, 8 sales,
// 16 operators' visits, 32 everything else. A mask of 63 or more is all.
constexpr int kEventGroupCount = 6;
constexpr int kAllEventGroups = 63;
constexpr int kDefaultEventsFilterMask = 65535;
// The mask a stored setting holds: the default for none, for a text that is
// no whole number and for a negative one, so that a broken settings file
// never hides every event.
int eventsFilterMaskOf(const QVariant& setting);
// The kinds of group g (0 to 4); the last group holds the kinds of none.
const QList<int>& eventGroupIds(int group);
// The untranslated caption of group g (0 to 5).
QString eventGroupCaption(int group);
const QIcon& eventGroupIcon(int group);

// Whether the row's event passes the filter text the dialog makes of a mask:
// an empty text passes all; a text opening with "not " lists what fails,
// any other what passes. eventIdText: the row's event_id as text (empty for
// a null).
bool terminalLogFilterRecord(const QString& filterText, const QString& eventIdText);
// The events table hides, on the client, what the mask leaves out, as the
// rows come in and across reloads.
void setEventsFilter(TDataSet& events, int mask);
// The filter text the table was given last; empty when none.
QString eventsFilterText(const TDataSet& events);

// The strip of the chosen groups' icons the filter button shows: 16 pixels
// high, 20 per group less the last gap; null when no group or all are chosen.
QPixmap eventsFilterGlyph(int mask);

// Whether the current user sees the terminal's own service events (1 and
// 54) on the cards: extended mode, the administrator, or the action right
// COMPLETE_TERMINAL_LOG.
bool completeTerminalLogAllowed();

// The events page of a card (terminal or machine) as its form-created
// handler leaves it: the filter bar's "Фильтрация" button showing the mask
// the user chose last on cards of fi, and the table hiding the rest.
void setupEventsPage(TFmInterface& fi, TfrTable& page);
// The "Фильтрация" action of such a page: the dialog, and on OK the new
// mask stored, shown and applied, the current row kept when it still shows.
void eventsFilterClick(TFmInterface& fi, TfrTable& page);

} // namespace zx
