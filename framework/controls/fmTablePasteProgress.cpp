/*
 * Adds the clipboard's lines to a grid's table, one record per line, with the tab-separated values
 * going to the visible columns in layout order. execute confirms with the user and runs the dialog
 * modally; a timer then starts run, which appends, fills and posts line by line. fillLookup finds
 * the id behind a pasted name by a query and gathers its complaints in m_errors for a single
 * warning at the end. An exception travels through m_error out of the event loop to execute's
 * caller, and m_cancel stops the loop between lines.
 */
#include "framework/controls/fmTablePasteProgress.h"

#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace zx {

// One position of a pasted line: targets[i] receives the i-th tab-separated value.
struct TfmTablePasteProgress::Target {
    // Null for a column that takes its value but sets nothing.
    TField* field = nullptr;
    QString caption;
    // The lookup whose shown field this is; null for a plain field.
    const TModalPair* lookup = nullptr;
};

namespace {

// Doubles the quotes inside, as an SQL literal needs: O'Neil becomes 'O''Neil'.
QString sqlQuotedText(const QString& text)
{
    QString out = text;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

} // namespace

QStringList TfmTablePasteProgress::dropHeaderLines(QStringList lines)
{
    // Drops a title followed by a blank line, and the next check two heading lines followed by
    // one. Both can apply in turn: T, blank, H1, H2, blank, a leaves only a. The size conditions
    // keep at least one line.
    if (lines.size() > 2 && !lines[0].isEmpty() && lines[1].isEmpty())
        lines.erase(lines.begin(), lines.begin() + 2);
    if (lines.size() > 3 && !lines[0].isEmpty() && !lines[1].isEmpty() && lines[2].isEmpty())
        lines.erase(lines.begin(), lines.begin() + 3);
    return lines;
}

bool TfmTablePasteProgress::execute(GridView* grid)
{
    // Trimming removes the final line break, which would otherwise count as one more, empty
    // record.
    const QString text = QApplication::clipboard()->text().trimmed();
    auto* table = grid ? dynamic_cast<TJTable*>(grid->dataSet()) : nullptr;
    if (text.isEmpty() || !table)
        return false;
    table->checkBrowseMode();
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = dropHeaderLines(normalized.split(u'\n'));
    if (!AskOkCancelFmt(QStringLiteral("В таблицу будут добавлены записи (%) из буфера обмена."), {lines.size()}))
        return false;
    TfmTablePasteProgress progress(table, grid, lines, grid->window());
    progress.exec();
    // Records posted before the error are not taken back.
    if (progress.m_error)
        std::rethrow_exception(progress.m_error);
    return progress.rowsAdded() > 0;
}

TfmTablePasteProgress::TfmTablePasteProgress(TJTable* table, GridView* grid, QStringList lines, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowSystemMenuHint | Qt::WindowTitleHint),
      m_grid(grid), m_table(table), m_lines(std::move(lines))
{
    setWindowTitle(Translate(QStringLiteral("Добавление записей")));
    m_progress = new QProgressBar(this);
    QPalette pal = m_progress->palette();
    pal.setColor(QPalette::Highlight, QColor(0, 0, 0x80));
    m_progress->setPalette(pal);
    m_progress->setMinimumWidth(320);
    m_btCancel = new QPushButton(Translate(QStringLiteral("Отмена")), this);
    connect(m_btCancel, &QPushButton::clicked, this, [this] { cancel(); });
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_progress);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_btCancel);
    row->addStretch();
    column->addLayout(row);

    // The work starts once the window is on screen.
    m_timer = new QTimer(this);
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The timer repeats and run processes events while working, so a timer left running would
        // start the work a second time.
        m_timer->stop();
        try {
            run();
        } catch (...) {
            // No exception crosses the event loop: execute raises it again.
            m_error = std::current_exception();
            done(QDialog::Accepted);
        }
    });
    m_timer->start();
}

TfmTablePasteProgress::~TfmTablePasteProgress() = default;

void TfmTablePasteProgress::closeEvent(QCloseEvent* event)
{
    // Closing while working asks to stop after the current line.
    if (m_working) {
        // The event is refused because run still uses the window; the loop sees m_cancel before
        // its next line.
        m_cancel = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfmTablePasteProgress::reject()
{
    // Escape arrives here without a close event, so the same stop request is needed in both
    // places.
    if (m_working) {
        m_cancel = true;
        return;
    }
    QDialog::reject();
}

void TfmTablePasteProgress::run()
{
    m_timer->stop();
    m_working = true;
    m_cancel = false;
    m_count = 0;
    m_errors.clear();

    const GridLayoutModel* layout = m_grid ? m_grid->layoutModel() : nullptr;
    const auto* selection = dynamic_cast<const TSelection*>(m_table->selection);
    std::vector<Target> targets;
    if (layout) {
        for (int b = 0; b < layout->bandCount(); ++b) {
            if (!layout->band(b).visible)
                continue;
            // Hidden and image columns take no value: with Name and Price visible and a hidden
            // column between them, a line of two values fills Name and Price.
            for (int c : layout->bandColumns(b)) {
                const GridLayoutModel::Column& col = layout->column(c);
                if (!col.visible || col.editor.kind == TEditorKind::Image)
                    continue;
                Target t;
                const QString fieldName = col.fieldName.isEmpty() ? col.name : col.fieldName;
                t.field = m_table->findField(fieldName);
                // A read-only field stands for a disabled editor: it takes its value and keeps nothing.
                if (t.field && t.field->readOnly())
                    t.field = nullptr;
                t.caption = col.caption.isEmpty() && t.field ? t.field->displayLabel() : col.caption;
                if (t.field && selection)
                    t.lookup = selection->findModalPair(t.field->fieldName());
                // Added even when the field is null, so that the values after it still meet their
                // own columns.
                targets.push_back(t);
            }
        }
    }

    m_table->disableControls();
    const QString sortFields = m_table->sortFields();
    m_table->setSortFields(QString());
    m_progress->setMaximum(int(m_lines.size()));
    m_progress->setValue(0);

    // Runs on success and on failure alike. A record left half filled by an exception is
    // cancelled, and the sort order is restored before the controls are enabled, so they come back
    // to the final order. Hiding the window here takes it away before the warning appears.
    auto cleanUp = [&] {
        m_working = false;
        if (m_table->state() == TDataSetState::Insert)
            m_table->cancel();
        m_table->setSortFields(sortFields);
        m_table->enableControls();
        setResult(QDialog::Accepted);
        hide();
    };
    try {
        // Cancelling is checked only between lines, so a line already begun is still filled and
        // posted.
        for (int lineNo = 0; lineNo < m_lines.size() && !m_cancel; ++lineNo) {
            const QStringList values = m_lines[lineNo].split(u'\t');
            m_table->append();
            // Surplus values are ignored, and with too few the remaining fields stay as append
            // left them.
            for (size_t i = 0; i < targets.size() && qsizetype(i) < values.size(); ++i) {
                const Target& t = targets[i];
                if (!t.field)
                    continue;
                const QString& value = values[qsizetype(i)];
                if (t.lookup)
                    fillLookup(t, value, lineNo + 1);
                else
                    t.field->setAsString(value);
            }
            m_table->post();
            ++m_count;
            m_progress->setValue(lineNo + 1);
            if (OnLineDone)
                OnLineDone(lineNo);
            // Lets the window repaint and take clicks; without it the user could not cancel during
            // the loop.
            QApplication::processEvents();
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    const QStringList errors = m_errors;
    cleanUp();
    if (!errors.isEmpty())
        ShowWarning(Translate(QStringLiteral("При выполнении операции произошли следующие ошибки.")) + QStringLiteral("\r\r")
                    + errors.join(u'\n'));
    done(QDialog::Accepted);
}

void TfmTablePasteProgress::fillLookup(const Target& target, const QString& value, int lineNo)
{
    // May be null when the table has no such field; then only the shown name is set or cleared.
    TField* idField = m_table->findField(target.lookup->idAlias);
    if (value.isEmpty()) {
        if (idField)
            idField->clear();
        target.field->clear();
        return;
    }
    // Cannot be null here, as run sets a lookup only when this same cast succeeds.
    const auto* selection = dynamic_cast<const TSelection*>(m_table->selection);
    const TLeftJoin join = selection->getLeftJoinByColumnAlias(target.lookup->nameAlias);
    const QString namePart = TSelection::GetColumnField(selection->getColumnExpression(target.lookup->nameAlias));
    const QString condition = TSelection::decodeModalWhere(target.lookup->where, *m_table);
    // For key Id, table Colors and name field Name, pasting "Red" asks for: select Id as id, Name
    // as name from Colors Main where lower(Name) = 'red'.
    QString sql = QStringLiteral(" select ") + join.keyField + QStringLiteral(" as id, ") + namePart
                  + QStringLiteral(" as name ") + QStringLiteral(" from ") + join.table + QStringLiteral(" Main ")
                  + QStringLiteral(" where ");
    // The parentheses keep an "or" inside the condition from bypassing the name test.
    if (!condition.trimmed().isEmpty())
        sql += u'(' + condition + QStringLiteral(") and ");
    sql += QStringLiteral(" lower(") + namePart + QStringLiteral(") = ") + sqlQuotedText(value.toLower());

    TJTable query;
    query.JClient = m_table->JClient.get();
    query.SQL = QStringList{sql};
    query.selectFromDB(30);
    const int found = query.recordCount();
    // Only a single match is taken, and the name is stored as the database spells it, not as
    // pasted. With none or several, both fields stay untouched, a message is kept, and run still
    // posts the record.
    if (found == 1) {
        query.first();
        if (idField)
            idField->setValue(query.fieldByName(QStringLiteral("id"))->value());
        target.field->setValue(query.fieldByName(QStringLiteral("name"))->value());
    } else if (found > 1) {
        m_errors << TranslateFmt(QStringLiteral("   Строка %: в списке значений поля \"%\" найдено несколько (%) "
                                                "значений \"%\". Значение поля не установлено."),
                                 {lineNo, target.caption, found, value});
    } else {
        m_errors << TranslateFmt(QStringLiteral("   Строка %: в списке значений поля \"%\" отсутствует значение \"%\". "
                                                "Значение поля не установлено."),
                                 {lineNo, target.caption, value});
    }
}

} // namespace zx
