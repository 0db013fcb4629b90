#include "fleet/settings/fmAuditTime.h"

#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "fleet/kit/FleetCardKit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

constexpr int kAuditTimeDay = 1440;

// Minutes of one complete group, or -1 when it is no time of day.
int auditTimeGroupMinutes(const QString& group)
{
    if (group.size() != 4)
        return -1;
    for (const QChar c : group)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    const int h = group.left(2).toInt();
    const int m = group.mid(2).toInt();
    if (h > 23 || m > 59)
        return -1;
    return h * 60 + m;
}

QString auditTimeColon(const QString& group)
{
    return group.size() == 4 ? group.left(2) + QLatin1Char(':') + group.mid(2) : group;
}

// Hours without trailing zeros, with the locale's separator: 0,5 or 2.
QString auditTimeHours(int minutes, const QLocale& locale)
{
    return locale.toString(minutes / 60.0, 'g', 12);
}

// The list's editor keeps the mask of a time.
class AuditTimeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* e = new QLineEdit(parent);
        e->setInputMask(QStringLiteral("99:99"));
        return e;
    }
};

} // namespace

QString TfmAuditTime::formatHHMM(int minutes)
{
    // Negative counts wrap as well, so that no caller sees a minus sign.
    const int m = ((minutes % 60) + 60) % 60;
    const int h = (((minutes - m) / 60) % 24 + 24) % 24;
    return QStringLiteral("%1%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

TPeriodicTimetable TfmAuditTime::parsePeriodic(const QString& hhmm)
{
    TPeriodicTimetable r;
    if (hhmm.size() < 9 || hhmm.size() % 4 != 0)
        return r;
    QList<int> minutes;
    for (int i = 0; i < hhmm.size(); i += 4) {
        const int m = auditTimeGroupMinutes(hhmm.mid(i, 4));
        if (m < 0)
            return r;
        minutes << m;
    }
    int p = minutes[1] - minutes[0];
    if (p < 0)
        p += kAuditTimeDay;
    // Equal times would make a period of nothing, which no dialog can save:
    // they stay a list of fixed times.
    if (p <= 0)
        return r;
    for (int i = 2; i < minutes.size(); ++i) {
        const int d = minutes[i] - minutes[i - 1];
        if (d != p && d != p - kAuditTimeDay)
            return r;
    }
    r.periodic = true;
    r.period = p;
    r.start = auditTimeColon(hhmm.left(4));
    r.stop = auditTimeColon(hhmm.right(4));
    return r;
}

QString TfmAuditTime::timetableText(const QString& hhmm, const QLocale& locale)
{
    const TPeriodicTimetable p = parsePeriodic(hhmm);
    if (p.periodic) {
        QString text;
        if (p.period == 60)
            text = Translate(QStringLiteral("Каждый час"));
        else if (p.period == 1)
            text = Translate(QStringLiteral("Каждую минуту"));
        else if (p.period % 30 != 0)
            text = TranslateFmt(QStringLiteral("Каждые % мин."), {p.period});
        else
            text = TranslateFmt(QStringLiteral("Каждые % ч."), {locale.toString(p.period / 60.0, 'f', 2)});
        return text + TranslateFmt(QStringLiteral(" с % до %"), {p.start, p.stop});
    }
    QStringList groups;
    for (int i = 0; i < hhmm.size(); i += 4)
        groups << auditTimeColon(hhmm.mid(i, 4));
    return groups.join(QLatin1Char(' ')).trimmed();
}

int TfmAuditTime::periodStep(const QString& hours, const QLocale& locale)
{
    bool ok = false;
    const double h = locale.toDouble(hours.trimmed(), &ok);
    if (!ok || !std::isfinite(h) || h <= 0)
        throw Error(Translate(QStringLiteral("Неверный период.")));
    // A step longer than two days gives the first time only, whatever its size.
    double minutes = std::min(h * 60.0, 2.0 * kAuditTimeDay + 1);
    // A typed decimal meaning an exact half minute ("0,075") is a half, not
    // the binary fraction next to it, before halves go to the even minute.
    minutes = std::round(minutes * 1e6) / 1e6;
    const int step = int(std::nearbyint(minutes));
    if (step <= 0)
        throw Error(Translate(QStringLiteral("Неверный период.")));
    return step;
}

QString TfmAuditTime::periodicTimetable(int start, int stop, int step)
{
    if (step <= 0)
        throw Error(Translate(QStringLiteral("Неверный период.")));
    const int last = start < stop ? stop : stop + kAuditTimeDay;
    QString result;
    for (int t = start; t <= last; t += step) {
        const QString group = formatHHMM(t);
        if (!result.startsWith(group))
            result += group;
    }
    return result;
}

QString TfmAuditTime::normalizeTime(const QString& time)
{
    QString t = time;
    t.replace(QLatin1Char(' '), QLatin1Char('0'));
    const QStringList parts = t.split(QLatin1Char(':'));
    bool okH = false;
    bool okM = false;
    const int h = parts.size() == 2 ? parts[0].toInt(&okH) : -1;
    const int m = parts.size() == 2 ? parts[1].toInt(&okM) : -1;
    if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59 || parts[0].size() != 2 || parts[1].size() != 2)
        throw Error(Translate(QStringLiteral("Неверное время.")));
    return t;
}

int TfmAuditTime::minutesOf(const QString& hhmm)
{
    const QString t = normalizeTime(hhmm);
    return t.left(2).toInt() * 60 + t.mid(3).toInt();
}

TAuditTimeState TfmAuditTime::timetableState(const QString& hhmm, const QLocale& locale)
{
    TAuditTimeState s;
    const TPeriodicTimetable p = parsePeriodic(hhmm);
    if (!p.periodic || p.period % 30 != 0) {
        s.listMode = true;
        // Groups that are no time of day are left out rather than shown as
        // rows the list would refuse to post.
        for (int i = 0; i + 4 <= hhmm.size(); i += 4)
            if (auditTimeGroupMinutes(hhmm.mid(i, 4)) >= 0)
                s.times << auditTimeColon(hhmm.mid(i, 4));
        return s;
    }
    s.listMode = false;
    s.period = auditTimeHours(p.period, locale);
    s.start = p.start;
    s.stop = p.stop;
    return s;
}

TfmAuditTime::TfmAuditTime(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmAuditTime"));
    setWindowTitle(Translate(QStringLiteral("Расписание")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto* programRow = new QHBoxLayout;
    programRow->addWidget(new QLabel(Translate(QStringLiteral("Программа:")), this));
    edProgramName = new QComboBox(this);
    edProgramName->setObjectName(QStringLiteral("edProgramName"));
    edProgramName->addItems({QStringLiteral("List 1"), QStringLiteral("List 2")});
    edProgramName->setCurrentIndex(-1);
    edProgramName->setMinimumWidth(200);
    programRow->addWidget(edProgramName, 1);
    layout->addLayout(programRow);

    auto* periodRow = new QHBoxLayout;
    chbAuto = new QRadioButton(Translate(QStringLiteral("Выполнять аудит каждые")), this);
    chbAuto->setObjectName(QStringLiteral("chbAuto"));
    chbAuto->setChecked(true);
    edPeriod = new QComboBox(this);
    edPeriod->setObjectName(QStringLiteral("edPeriod"));
    edPeriod->setEditable(true);
    edPeriod->addItems({QLocale().toString(0.5), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                        QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("12")});
    edPeriod->setCurrentIndex(-1);
    edPeriod->setEditText(QString());
    edStart = new QLineEdit(this);
    edStart->setObjectName(QStringLiteral("edStart"));
    edStart->setInputMask(QStringLiteral("99:99"));
    edStart->setText(QStringLiteral("00:00"));
    edStop = new QLineEdit(this);
    edStop->setObjectName(QStringLiteral("edStop"));
    edStop->setInputMask(QStringLiteral("99:99"));
    edStop->setText(QStringLiteral("23:59"));
    for (QLineEdit* e : {edStart, edStop})
        e->setMaximumWidth(60);
    periodRow->addWidget(chbAuto);
    periodRow->addWidget(edPeriod);
    periodRow->addWidget(new QLabel(Translate(QStringLiteral("час(а)")), this));
    periodRow->addWidget(new QLabel(Translate(QStringLiteral("начиная с")), this));
    periodRow->addWidget(edStart);
    periodRow->addWidget(new QLabel(Translate(QStringLiteral("до")), this));
    periodRow->addWidget(edStop);
    periodRow->addStretch();
    layout->addLayout(periodRow);

    chbHand = new QRadioButton(Translate(QStringLiteral("Выполнять аудит в указанное время:")), this);
    chbHand->setObjectName(QStringLiteral("chbHand"));
    layout->addWidget(chbHand);
    auto* listRow = new QHBoxLayout;
    Grid = new QTableWidget(0, 1, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setItemDelegate(new AuditTimeDelegate(Grid));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setMinimumHeight(160);
    listRow->addWidget(Grid, 1);
    auto* listButtons = new QVBoxLayout;
    btInsert = new QPushButton(Translate(QStringLiteral("Добавить")), this);
    btInsert->setObjectName(QStringLiteral("btInsert"));
    btDelete = new QPushButton(Translate(QStringLiteral("Удалить")), this);
    btDelete->setObjectName(QStringLiteral("btDelete"));
    for (QPushButton* b : {btInsert, btDelete}) {
        b->setAutoDefault(false);
        listButtons->addWidget(b);
    }
    listButtons->addStretch();
    listRow->addLayout(listButtons);
    layout->addLayout(listRow);

    const TFleetDialogButtons okCancel = addFleetDialogButtons(*this, *layout);
    btOk = okCancel.ok;
    btCancel = okCancel.cancel;

    connect(chbAuto, &QRadioButton::toggled, this, [this] { updateEnabled(); });
    connect(chbHand, &QRadioButton::toggled, this, [this] { updateEnabled(); });
    connect(btInsert, &QPushButton::clicked, this, [this] { Guarded([this] { btInsertClick(); }); });
    connect(btDelete, &QPushButton::clicked, this, [this] { Guarded([this] { btDeleteClick(); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(edStart, &QLineEdit::editingFinished, this, [this] { Guarded([this] { timeEditLeft(edStart); }); });
    connect(edStop, &QLineEdit::editingFinished, this, [this] { Guarded([this] { timeEditLeft(edStop); }); });
    connect(Grid, &QTableWidget::cellChanged, this, [this](int row, int) { Guarded([this, row] { cellChanged(row); }); });
    updateEnabled();
}

void TfmAuditTime::updateEnabled()
{
    const bool period = chbAuto->isChecked();
    edPeriod->setEnabled(period);
    edStart->setEnabled(period);
    edStop->setEnabled(period);
    Grid->setEnabled(!period);
    btInsert->setEnabled(!period);
    btDelete->setEnabled(!period);
    QPalette pal = Grid->palette();
    pal.setColor(QPalette::Base, period ? palette().color(QPalette::Button) : palette().color(QPalette::Base));
    Grid->setPalette(pal);
}

void TfmAuditTime::timeEditLeft(QLineEdit* edit)
{
    try {
        edit->setText(normalizeTime(edit->displayText()));
    } catch (const Error&) {
        edit->setText(QStringLiteral("  :  "));
        throw;
    }
}

void TfmAuditTime::cellChanged(int row)
{
    if (m_posting)
        return;
    QTableWidgetItem* item = Grid->item(row, 0);
    if (!item)
        return;
    const QString previous = item->data(Qt::UserRole).toString();
    QString posted;
    try {
        posted = normalizeTime(item->text());
    } catch (const Error&) {
        // The row keeps what it held before the refused edit.
        m_posting = true;
        item->setText(previous.isEmpty() ? QStringLiteral("00:00") : previous);
        item->setData(Qt::UserRole, item->text());
        m_posting = false;
        throw;
    }
    m_posting = true;
    item->setText(posted);
    item->setData(Qt::UserRole, posted);
    m_posting = false;
}

void TfmAuditTime::setTimetable(const QString& program, const QString& hhmm)
{
    edProgramName->setCurrentIndex(edProgramName->findText(program));
    const TAuditTimeState s = timetableState(hhmm);
    m_posting = true;
    Grid->setRowCount(0);
    for (const QString& t : s.times) {
        const int row = Grid->rowCount();
        Grid->insertRow(row);
        auto* item = new QTableWidgetItem(t);
        item->setData(Qt::UserRole, t);
        Grid->setItem(row, 0, item);
    }
    m_posting = false;
    if (s.listMode) {
        chbHand->setChecked(true);
    } else {
        chbAuto->setChecked(true);
        edPeriod->setEditText(s.period);
        edStart->setText(s.start);
        edStop->setText(s.stop);
    }
    updateEnabled();
}

QStringList TfmAuditTime::times() const
{
    QStringList r;
    for (int i = 0; i < Grid->rowCount(); ++i)
        if (const QTableWidgetItem* item = Grid->item(i, 0))
            r << item->text();
    return r;
}

QString TfmAuditTime::getTimetable() const
{
    if (chbHand->isChecked()) {
        QString r;
        for (const QString& t : times())
            r += QString(t).remove(QLatin1Char(':'));
        return r;
    }
    return periodicTimetable(minutesOf(edStart->displayText()), minutesOf(edStop->displayText()), periodStep(edPeriod->currentText()));
}

QString TfmAuditTime::programName() const
{
    return edProgramName->currentText();
}

void TfmAuditTime::btInsertClick()
{
    m_posting = true;
    const int row = Grid->rowCount();
    Grid->insertRow(row);
    auto* item = new QTableWidgetItem(QStringLiteral("00:00"));
    item->setData(Qt::UserRole, item->text());
    Grid->setItem(row, 0, item);
    m_posting = false;
    Grid->setCurrentCell(row, 0);
    Grid->setFocus();
    Grid->editItem(item);
}

void TfmAuditTime::btDeleteClick()
{
    if (Grid->rowCount() == 0)
        return;
    const int row = Grid->currentRow() >= 0 ? Grid->currentRow() : Grid->rowCount() - 1;
    Grid->removeRow(row);
}

void TfmAuditTime::postRows()
{
    // Moving off the current cell hands an open editor's text to the row.
    Grid->setCurrentItem(nullptr);
    for (int i = 0; i < Grid->rowCount(); ++i)
        cellChanged(i);
}

void TfmAuditTime::sortRows()
{
    QStringList t = times();
    std::sort(t.begin(), t.end());
    m_posting = true;
    for (int i = 0; i < t.size(); ++i) {
        Grid->item(i, 0)->setText(t[i]);
        Grid->item(i, 0)->setData(Qt::UserRole, t[i]);
    }
    m_posting = false;
}

void TfmAuditTime::btOkClick()
{
    postRows();
    sortRows();
    if (chbAuto->isChecked())
        periodStep(edPeriod->currentText());
    if (edProgramName->currentText().isEmpty())
        throw Error(Translate(QStringLiteral("Не указана программа.")));
    if (chbHand->isChecked() && Grid->rowCount() == 0)
        throw Error(Translate(QStringLiteral("Время выполнения программы не указано.")));
    // The start and stop as typed must be times before anything is taken.
    if (chbAuto->isChecked()) {
        edStart->setText(normalizeTime(edStart->displayText()));
        edStop->setText(normalizeTime(edStop->displayText()));
    }
    accept();
}

} // namespace zx
