#pragma once

#include "core/text/XmlElement.h"

#include <QDateTime>
#include <QString>

class QWidget;

namespace zx {

class TSelection;

// What a list hands to the pivot: where its rows come from and how the user
// has narrowed and ordered them.
struct TPivotSource {
    // The entity interface's component name.
    QString sourceInterface;
    // The grid manager's documents (root "root"); copied.
    TXmlElement userFields;
    TXmlElement filter;
    // The list's selection: it names the expressions of "isDeleted" and
    // "isFolder" the pivot must leave out; may be null.
    const TSelection* selection = nullptr;
    // The list's toggles: deleted rows are shown / folders are shown.
    bool showDeleted = false;
    bool treeMode = false;
    bool showFolders = false;
    // The field of the filter bar's first filter, empty without filters.
    QString firstFilterField;
    // The focused grid column's field, empty when none is focused.
    QString focusedField;
};

// The pivot definition a list's Summary command opens the pivot dialog on:
// root "root" with "sourceInterface", "userFields", "filter" (its
// "additional" condition narrowed to what the list shows), "filterEditors"
// and "yGrouping".
TXmlElement MakePivotDefinition(const TPivotSource& source);

// The period a temporary pivot covers: the bar's first filter when it is a
// date interval, else the moment the command runs at both ends.
struct TPivotPeriod {
    QDateTime from;
    QDateTime to;
};

// The pivot dialog and window live in the analysis subsystem; the generic
// list reaches them through this one installed implementation.
class TPivotService {
public:
    virtual ~TPivotService() = default;
    // The pivot dialog on the definition (never in settings mode); true on OK,
    // with the definition as the user left it.
    virtual bool editDefinition(TXmlElement& definition) = 0;
    // A pivot window over the definition's XML text that is not stored.
    virtual void openTemporary(const QString& definitionXml, bool modal, const TPivotPeriod& period) = 0;
};

// The implementation in use; null until the analysis subsystem installs one.
TPivotService* GetPivotService();
void SetPivotService(TPivotService* service);

// The reports users saved from the pivot and the chooser among them, also in
// the analysis subsystem. The main window's report buttons and "Открыть
// отчёт..." stay greyed until it installs them.
class TUserReportService {
public:
    virtual ~TUserReportService() = default;
    // Opens the saved report; false, after telling the user "Отчёт №% был
    // удалён.", when it no longer exists.
    virtual bool openUserReport(int id, bool modal) = 0;
    // The modal chooser "Выбор отчёта"; the chosen report's id, 0 on Cancel.
    virtual int chooseUserReport(QWidget* parent) = 0;
    // Whether chooseUserReport has a chooser to show yet.
    virtual bool hasChooser() const { return true; }
};

// The name under which the availability service knows the chooser of saved
// reports ("Открыть отчёт...").
inline constexpr char kUserReportDialog[] = "UserReport";
// The name of the opening of one saved report (the pinned report buttons).
inline constexpr char kUserReportOpen[] = "UserReportOpen";

// The implementation in use; null until the analysis subsystem installs one.
// Installing one makes kUserReportOpen available, and kUserReportDialog when
// it has a chooser; removing it greys both again.
TUserReportService* GetUserReportService();
void SetUserReportService(TUserReportService* service);

// The Summary command once the definition is made: the dialog, then on OK a
// temporary pivot window. Raises "Сводная таблица недоступна." when no pivot
// is installed.
void RunSummary(TXmlElement definition, bool modal, const TPivotPeriod& period);

} // namespace zx
