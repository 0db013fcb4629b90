/*
 * Lets the user choose, for a terminal and three of its boards, a firmware version, the newest one
 * or no updates, and writes the choices into the fields of the record given to setRecord. The
 * first showEvent fills captions and boxes from that record, so setRecord has to come earlier; a
 * short timer then runs loadAllVersions, which asks the server for file names and rebuilds each
 * list around the current choice. OK passes through btOkClick to storeChoice, which changes only
 * fields whose text differs and leaves posting the record to others. choiceOf and valueOf convert
 * between stored values and list items.
 */
#include "fleet/terminal/fmFirmwareVersionDialog.h"

#include "core/connection/AppServerInfo.h"
#include "core/connection/JTransport.h"
#include "core/connection/SystemRequests.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/LogTablePanel.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "fleet/terminal/FirmwareUpload.h"
#include "fleet/kit/FleetCardKit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

namespace zx {

namespace {

// Folds a missing record, a missing field and NULL into an empty string, so callers need only test
// isEmpty().
QString fvText(const TDataSet* t, const char* name)
{
    TField* f = t ? t->findField(QLatin1String(name)) : nullptr;
    return f && !f->isNull() ? f->asString() : QString();
}

QComboBox* fvPick(QWidget* parent, const char* name)
{
    auto* edit = new QComboBox(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEditable(false);
    edit->setMinimumWidth(180);
    // The fixed items take indexes 0 and 1; loadVersions counts on that when it removes everything
    // after the first two.
    edit->addItems({TfmFirmwareVersionDialog::latestItem(), TfmFirmwareVersionDialog::disabledItem()});
    return edit;
}

QLabel* fvLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// A current-version label: the version, or hidden without one.
void fvShowCurrent(QLabel* label, const QString& version)
{
    label->setText(TranslateFmt(QStringLiteral("(текущая версия: %)"), {version}));
    label->setVisible(!version.isEmpty());
}

} // namespace

QString TfmFirmwareVersionDialog::latestItem()
{
    return Translate(QStringLiteral("Последняя версия"));
}

QString TfmFirmwareVersionDialog::disabledItem()
{
    return Translate(QStringLiteral("Обновление отключено"));
}

// NULL and an empty string both show as the disabled item and "0" as the latest one; any other
// text is taken for a version and shown unchanged.
QString TfmFirmwareVersionDialog::choiceOf(const QVariant& fieldValue)
{
    const QString text = fieldValue.isNull() ? QString() : fieldValue.toString();
    if (text.isEmpty())
        return disabledItem();
    if (text == QLatin1String("0"))
        return latestItem();
    return text;
}

// Compares with the captions as they are translated now, so the item has to be text that fvPick or
// choiceOf produced. Text matching neither caption is returned as a version.
QVariant TfmFirmwareVersionDialog::valueOf(const QString& item)
{
    if (item == latestItem())
        return QStringLiteral("0");
    if (item == disabledItem())
        return QVariant();
    return item;
}

TfmFirmwareVersionDialog::TfmFirmwareVersionDialog(TJTransport* client, QWidget* parent)
    : QDialog(parent), m_client(client)
{
    setObjectName(QStringLiteral("TfmFirmwareVersionDialog"));
    setWindowTitle(Translate(QStringLiteral("Установка версий ПО оборудования")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QPalette lighter = palette();
    lighter.setColor(QPalette::Window, AdjustColor(lighter.color(QPalette::Window), 20));
    setPalette(lighter);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    lbTerminal = fvLabel(this, "lbTerminal", Translate(QStringLiteral("Терминал:")));
    edTerminal = fvPick(this, "edTerminal");
    lbTerminalFW = fvLabel(this, "lbTerminalFW", Translate(QStringLiteral("(текущая версия: )")));
    lbPaymentModule = fvLabel(this, "lbPaymentModule", Translate(QStringLiteral("Платёжный модуль:")));
    edPaymentModule = fvPick(this, "edPaymentModule");
    lbPaymentModuleFW = fvLabel(this, "lbPaymentModuleFW", QString());
    lbBianchiControl = fvLabel(this, "lbBianchiControl", Translate(QStringLiteral("Bianchi Control:")));
    edBianchiControl = fvPick(this, "edBianchiControl");
    lbBianchiControlFW = fvLabel(this, "lbBianchiControlFW", QString());
    lbQrControl = fvLabel(this, "lbQrControl", Translate(QStringLiteral("QR-дисплей:")));
    edQrControl = fvPick(this, "edQrControl");
    lbQrControlFW = fvLabel(this, "lbQrControlFW", QString());
    // A row here only places its widgets. Another device would also need its own calls in
    // showEvent, loadAllVersions and btOkClick.
    const QList<std::tuple<QLabel*, QComboBox*, QLabel*>> rows = {
        {lbTerminal, edTerminal, lbTerminalFW},
        {lbPaymentModule, edPaymentModule, lbPaymentModuleFW},
        {lbBianchiControl, edBianchiControl, lbBianchiControlFW},
        {lbQrControl, edQrControl, lbQrControlFW},
    };
    int row = 0;
    for (const auto& [label, edit, current] : rows) {
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(current, row, 2);
        ++row;
    }
    // Keeps room for the version labels even while they are hidden.
    grid->setColumnMinimumWidth(2, 150);
    layout->addLayout(grid);
    const TFleetDialogButtons okCancel = addFleetDialogButtons(*this, *layout);
    btOk = okCancel.ok;
    btCancel = okCancel.cancel;
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setSingleShot(true);
    // The load runs from the event loop shortly after showEvent has returned, so the window can
    // appear with the record's values before the server requests start.
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, [this] { Guarded([this] { loadAllVersions(); }); });
}

// Only the pointer is kept, so the dataset must live as long as the dialog uses it. After the
// first show a new record is no longer displayed, yet OK would write into it.
void TfmFirmwareVersionDialog::setRecord(TDataSet* record)
{
    m_record = record;
}

void TfmFirmwareVersionDialog::showChoice(QComboBox* edit, const char* field)
{
    TField* f = m_record ? m_record->findField(QLatin1String(field)) : nullptr;
    const QString item = choiceOf(f && !f->isNull() ? QVariant(f->asString()) : QVariant());
    int at = edit->findText(item, Qt::MatchExactly);
    // A version the list does not hold (yet, or any more) is still what the
    // field says.
    if (at < 0) {
        edit->addItem(item);
        at = edit->count() - 1;
    }
    edit->setCurrentIndex(at);
    edit->setProperty("zxField", QLatin1String(field));
}

// Compares as text, with NULL and an empty string counted as equal. A field holding "" with the
// disabled item chosen is left alone, while NULL with the latest item gives "0" against "" and is
// written.
void TfmFirmwareVersionDialog::storeChoice(QComboBox* edit, const char* field)
{
    TField* f = m_record ? m_record->findField(QLatin1String(field)) : nullptr;
    if (!f)
        return;
    const QVariant value = valueOf(edit->currentText());
    const QString text = value.isNull() ? QString() : value.toString();
    const QString current = f->isNull() ? QString() : f->asString();
    if (text == current)
        return;
    // The record may already be editing, through its card or an earlier storeChoice call.
    if (!m_record->isEditing())
        m_record->edit();
    if (value.isNull())
        f->clear();
    else
        f->setAsString(text);
}

// Needs m_dataFolder and m_delimiter, which loadAllVersions sets beforehand. Of subfolder only its
// being empty or not matters.
void TfmFirmwareVersionDialog::loadVersions(QComboBox* edit, const QString& subfolder, const QString& hardware)
{
    if (!m_client)
        return;
    TAppServerInfo info;
    info.dataFolder = m_dataFolder;
    info.pathSeparator = m_delimiter;
    // Dots in the hardware version become underscores before the wildcard part is added: "3.0"
    // gives "3_0.*_*".
    QString mask = hardware;
    mask.replace(QLatin1Char('.'), QLatin1Char('_'));
    mask += QStringLiteral(".*_*");
    const QStringList names = listFirmwareFiles(*m_client, info, !subfolder.isEmpty(), mask);
    // Has to be read before the removal below, which can change the current item.
    const QString chosen = edit->currentText();
    while (edit->count() > 2)
        edit->removeItem(edit->count() - 1);
    edit->addItems(firmwareVersionsFor(names, hardware));
    int at = edit->findText(chosen, Qt::MatchExactly);
    // A chosen version that the server does not list is added back, so reloading does not alter
    // what OK would store.
    if (at < 0) {
        edit->addItem(chosen);
        at = edit->count() - 1;
    }
    edit->setCurrentIndex(at);
}

void TfmFirmwareVersionDialog::loadAllVersions()
{
    if (!m_client)
        return;
    TAppServerInfo info;
    TSystemRequests(*m_client).getAppServerInfo(info, 30);
    m_dataFolder = info.dataFolder;
    m_delimiter = info.pathSeparator;
    const QString board = fvText(m_record, "bc_hardware_version");
    loadVersions(edTerminal, QString(), fvText(m_record, "hardware_version"));
    // Board "3.0" belongs to the Bianchi Control row. For it, and for an unknown board, the
    // payment module list keeps its fixed items and current choice.
    if (!board.isEmpty() && board != QLatin1String("3.0"))
        loadVersions(edPaymentModule, QStringLiteral("BianchiControl"), board);
    // These two lists use fixed hardware versions and are therefore loaded whatever boards the
    // record names.
    loadVersions(edBianchiControl, QStringLiteral("BianchiControl"), QStringLiteral("3.0"));
    loadVersions(edQrControl, QStringLiteral("BianchiControl"), QStringLiteral("6.0"));
}

void TfmFirmwareVersionDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing the dialog again keeps the user's choices and starts no second load.
    if (m_loaded)
        return;
    m_loaded = true;
    lbTerminal->setText(TranslateFmt(QStringLiteral("Терминал (v. %):"), {fvText(m_record, "hardware_version")}));
    fvShowCurrent(lbTerminalFW, fvText(m_record, "software_version"));
    // fvShowCurrent hides the label when there is no version, but the terminal's row shows it even
    // then.
    lbTerminalFW->setVisible(true);
    const QString board = fvText(m_record, "bc_hardware_version");
    const QString boardFirmware = fvText(m_record, "bc_firmware_version");
    // One pair of bc_ fields describes a single board, and its hardware version decides the row:
    // "3.0" goes to Bianchi Control, any other text to the payment module. At most one of the two
    // labels is therefore visible.
    if (board == QLatin1String("3.0")) {
        fvShowCurrent(lbBianchiControlFW, boardFirmware);
        lbPaymentModuleFW->hide();
    } else if (!board.isEmpty()) {
        lbPaymentModule->setText(TranslateFmt(QStringLiteral("Платёжный модуль (v. %):"), {board}));
        fvShowCurrent(lbPaymentModuleFW, boardFirmware);
        lbBianchiControlFW->hide();
    } else {
        lbPaymentModuleFW->hide();
        lbBianchiControlFW->hide();
    }
    const QString qrFirmware = fvText(m_record, "qr_firmware_version");
    // The QR firmware counts only when the record also names the QR hardware.
    fvShowCurrent(lbQrControlFW, fvText(m_record, "qr_hardware_version").isEmpty() ? QString() : qrFirmware);
    showChoice(edTerminal, "preffered_sw_version");
    showChoice(edPaymentModule, "preffered_pm_sw_version");
    showChoice(edBianchiControl, "preffered_bc_sw_version");
    showChoice(edQrControl, "preffered_qr_sw_version");
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Started last, since loadVersions preserves whatever choice the boxes show when it runs.
    timer->start();
}

// An exception from any storeChoice skips accept(), so the dialog stays open.
void TfmFirmwareVersionDialog::btOkClick()
{
    storeChoice(edTerminal, "preffered_sw_version");
    storeChoice(edPaymentModule, "preffered_pm_sw_version");
    storeChoice(edBianchiControl, "preffered_bc_sw_version");
    storeChoice(edQrControl, "preffered_qr_sw_version");
    accept();
}

} // namespace zx
