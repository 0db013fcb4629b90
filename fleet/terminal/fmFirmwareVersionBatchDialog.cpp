/*
 * Lets the user pick one firmware version per kind of device and stores the choices on all listed
 * terminals through SQL updates. On the first show the source rows are reduced to distinct devices
 * plus a list of terminal keys, and each device gets a table row with a combo box. A short timer
 * then fetches the server's file names and refills the combo boxes with matching versions. Every
 * choice is written straight into m_devices, which OK turns into statements and sends one after
 * another. The source must therefore be set before the dialog is first shown.
 */
#include "fleet/terminal/fmFirmwareVersionBatchDialog.h"

#include "core/connection/AppServerInfo.h"
#include "core/connection/JTransport.h"
#include "core/connection/SystemRequests.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/LogTablePanel.h"
#include "core/text/Translate.h"
#include "fleet/terminal/FirmwareUpload.h"
#include "fleet/kit/FleetCardKit.h"
#include "fleet/kit/VMCardTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

namespace {

// Firebird takes at most 1,500 values in one IN list.
constexpr qsizetype kFbIdsPerStatement = 1000;

// A field the source lacks and a null value both come back as empty text, which the callers treat
// as "no value".
QString fbCell(const TField* f, TBookmark rec)
{
    return f && !f->isNullAt(rec) ? f->valueAt(rec).toString() : QString();
}

// Firmware file names keep the dot as the separator between hardware and firmware version, so the
// dots inside a version become underscores: "2.1" gives "2_1".
QString fbUnderscored(const QString& hardware)
{
    QString s = hardware;
    s.replace(QLatin1Char('.'), QLatin1Char('_'));
    return s;
}

} // namespace

// Keys are appended to ids without clearing it first, so the caller has to pass an empty list.
QList<TFirmwareDevice> firmwareDevicesOf(const TDataSet& source, const QString& keyField, QStringList& ids)
{
    QList<TFirmwareDevice> devices;
    const TField* key = source.findField(keyField);
    const TField* hardware = source.findField(QStringLiteral("hardware_version"));
    const TField* board = source.findField(QStringLiteral("bc_hardware_version"));
    const TField* qr = source.findField(QStringLiteral("qr_hardware_version"));
    // The name holds both kind and version, so comparing names is enough to merge equal devices.
    // The id is given before sorting and follows the order of first appearance, not the final row.
    const auto add = [&](const QString& name, int type, const QString& version) {
        for (const TFirmwareDevice& d : devices)
            if (d.name == name)
                return;
        devices.push_back({int(devices.size()) + 1, name, QString(), type, version});
    };
    for (int row = 0; row < source.recordCount(); ++row) {
        const TBookmark rec = source.recordAt(row);
        const QString id = fbCell(key, rec);
        // A row without a key could not be addressed by an update, so it adds neither an id nor a
        // device.
        if (id.isEmpty())
            continue;
        ids << id;
        if (const QString v = fbCell(hardware, rec); !v.isEmpty())
            add(TranslateFmt(QStringLiteral("Терминал (v. %)"), {v}), 1, v);
        if (const QString v = fbCell(board, rec); !v.isEmpty()) {
            // Both kinds share the bc_hardware_version field; only the value "3.0" tells type 3
            // from type 2, and the type later decides which column is updated.
            if (v == QLatin1String("3.0"))
                add(TranslateFmt(QStringLiteral("Bianchi Control (v. %)"), {v}), 3, v);
            else
                add(TranslateFmt(QStringLiteral("Платёжный модуль (v. %)"), {v}), 2, v);
        }
        if (const QString v = fbCell(qr, rec); !v.isEmpty())
            add(TranslateFmt(QStringLiteral("QR-дисплей (v. %)"), {v}), 4, v);
    }
    // Versions are compared as text, so "10.0" comes before "2.0".
    std::stable_sort(devices.begin(), devices.end(), [](const TFirmwareDevice& a, const TFirmwareDevice& b) {
        if (a.deviceType != b.deviceType)
            return a.deviceType < b.deviceType;
        return a.hardwareVersion < b.hardwareVersion;
    });
    return devices;
}

QStringList firmwareBatchStatements(const QList<TFirmwareDevice>& devices, const QStringList& ids)
{
    QStringList statements;
    const QString latest = Translate(QStringLiteral("Последняя версия"));
    const QString disabled = Translate(QStringLiteral("Обновление отключено"));
    for (const TFirmwareDevice& d : devices) {
        // Empty text is the blank first item, meaning that nothing was chosen and the stored
        // preference stays as it is.
        if (d.version.isEmpty())
            continue;
        // The two fixed items are recognised by their translated text, so these strings must stay
        // identical to those in versionItems(); otherwise the caption itself would be stored as a
        // version.
        const QString value = d.version == latest     ? QStringLiteral("'0'")
                              : d.version == disabled ? QStringLiteral("null")
                                                      : sqlTextLiteral(d.version);
        QString head;
        switch (d.deviceType) {
        case 1:
            head = QStringLiteral("update tbTerminal set  preffered_sw_version = ") + value + QStringLiteral(" ")
                   + QStringLiteral("where hardware_version = ");
            break;
        case 2:
            head = QStringLiteral("update tbTerminal set  preffered_pm_sw_version = ") + value + QStringLiteral(" ")
                   + QStringLiteral("where bc_hardware_version = ");
            break;
        case 3:
            head = QStringLiteral("update tbTerminal set  preffered_bc_sw_version = ") + value + QStringLiteral(" ")
                   + QStringLiteral("where bc_hardware_version = ");
            break;
        case 4:
            head = QStringLiteral("update tbTerminal set  preffered_qr_sw_version = ") + value + QStringLiteral(" ")
                   + QStringLiteral("where qr_hardware_version = ");
            break;
        default:
            continue;
        }
        // Every statement gets the ids of the whole list; the hardware condition narrows them to
        // the terminals that have this device.
        head += sqlTextLiteral(d.hardwareVersion) + QStringLiteral(" and id in (");
        // With 2,500 ids a device yields three statements, of 1,000, 1,000 and 500 ids; with no
        // ids it yields none.
        for (qsizetype from = 0; from < ids.size(); from += kFbIdsPerStatement)
            statements << head + ids.mid(from, kFbIdsPerStatement).join(QLatin1Char(',')) + QStringLiteral(")");
    }
    return statements;
}

TfmFirmwareVersionBatchDialog::TfmFirmwareVersionBatchDialog(TJTransport* client, QWidget* parent)
    : QDialog(parent), m_client(client)
{
    setObjectName(QStringLiteral("TfmFirmwareVersionBatchDialog"));
    setWindowTitle(Translate(QStringLiteral("Групповая установка версий ПО оборудования")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QPalette lighter = palette();
    lighter.setColor(QPalette::Window, AdjustColor(lighter.color(QPalette::Button), 20));
    setPalette(lighter);
    setAutoFillBackground(true);
    resize(520, 320);

    auto* layout = new QVBoxLayout(this);
    dxDBGrid1 = new QTableWidget(0, 2, this);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setHorizontalHeaderLabels(
        {Translate(QStringLiteral("Оборудование")), Translate(QStringLiteral("Версия ПО"))});
    dxDBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    dxDBGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    dxDBGrid1->verticalHeader()->hide();
    dxDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    dxDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(dxDBGrid1);
    const TFleetDialogButtons okCancel = addFleetDialogButtons(*this, *layout);
    btOk = okCancel.ok;
    btCancel = okCancel.cancel;
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setSingleShot(true);
    timer->setInterval(10);
    // Until this fires the combo boxes offer just the fixed items. If listing the files throws,
    // the refill is skipped and those items remain usable.
    connect(timer, &QTimer::timeout, this, [this] {
        Guarded([this] {
            listFirmwareFiles();
            fillVersionItems();
        });
    });
}

// Only stores the pointer and field name; the rows are read once, at the first show, so a later
// call does not change the table.
void TfmFirmwareVersionBatchDialog::setSource(TDataSet* source, const QString& keyField)
{
    m_source = source;
    m_keyField = keyField;
}

void TfmFirmwareVersionBatchDialog::listFirmwareFiles()
{
    if (!m_client)
        return;
    TAppServerInfo info;
    TSystemRequests(*m_client).getAppServerInfo(info, 30);
    // The zx:: prefix is needed because the member of the same name hides the free function.
    // m_files is replaced only after both listings have succeeded.
    QStringList names = zx::listFirmwareFiles(*m_client, info, false, QStringLiteral("*_*.*_*"));
    names << zx::listFirmwareFiles(*m_client, info, true, QStringLiteral("*_*.*_*"));
    m_files = firmwareFilesByVersion(names);
}

QStringList TfmFirmwareVersionBatchDialog::versionItems(int row) const
{
    QStringList items{QString(), Translate(QStringLiteral("Последняя версия")),
                      Translate(QStringLiteral("Обновление отключено"))};
    if (row < 0 || row >= m_devices.size())
        return items;
    // The closing dot keeps hardware "2.1" from also matching files of "2.10". For "2.1" the
    // prefix is "2_1.", and a file "2_1.3_4" gives the item "3.4".
    const QString prefix = fbUnderscored(m_devices[row].hardwareVersion) + QLatin1Char('.');
    for (const QString& file : m_files) {
        if (!file.startsWith(prefix))
            continue;
        QString version = file.mid(file.indexOf(QLatin1Char('.')) + 1);
        version.replace(QLatin1Char('_'), QLatin1Char('.'));
        items << version;
    }
    return items;
}

// Setting the index fires the combo box's signal, which updates m_devices. An unknown item gives
// index -1 and so empties the choice; a row without a combo box is ignored.
void TfmFirmwareVersionBatchDialog::chooseVersion(int row, const QString& item)
{
    if (auto* edit = qobject_cast<QComboBox*>(dxDBGrid1->cellWidget(row, 1)))
        edit->setCurrentIndex(edit->findText(item, Qt::MatchExactly));
}

void TfmFirmwareVersionBatchDialog::fillVersionItems()
{
    for (int row = 0; row < m_devices.size(); ++row) {
        auto* edit = qobject_cast<QComboBox*>(dxDBGrid1->cellWidget(row, 1));
        if (!edit)
            continue;
        const QString chosen = edit->currentText();
        // Without the blocker, clear() would signal an empty text and wipe the version already
        // chosen in m_devices.
        const QSignalBlocker quiet(edit);
        edit->clear();
        edit->addItems(versionItems(row));
        edit->setCurrentIndex(std::max(0, int(edit->findText(chosen, Qt::MatchExactly))));
    }
}

void TfmFirmwareVersionBatchDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; building the rows again would discard the choices made
    // so far.
    if (m_loaded)
        return;
    m_loaded = true;
    m_ids.clear();
    m_devices = m_source ? firmwareDevicesOf(*m_source, m_keyField, m_ids) : QList<TFirmwareDevice>();
    dxDBGrid1->setRowCount(int(m_devices.size()));
    for (int row = 0; row < m_devices.size(); ++row) {
        auto* name = new QTableWidgetItem(m_devices[row].name);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        dxDBGrid1->setItem(row, 0, name);
        auto* edit = new QComboBox(dxDBGrid1);
        edit->setEditable(false);
        edit->setMaxVisibleItems(15);
        edit->addItems(versionItems(row));
        // The handler captures the row number, so m_devices must keep its order and size from here
        // on. It is connected after the items are added, when the blank item already matches the
        // device's empty version.
        connect(edit, &QComboBox::currentTextChanged, this,
                [this, row](const QString& text) { m_devices[row].version = text; });
        dxDBGrid1->setCellWidget(row, 1, edit);
    }
    if (!m_devices.isEmpty())
        dxDBGrid1->setCurrentCell(0, 0);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    timer->start();
}

void TfmFirmwareVersionBatchDialog::btOkClick()
{
    if (m_client) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        dxDBGrid1->setUpdatesEnabled(false);
        // The guard also runs when a statement throws, so the table and cursor recover. In that
        // case accept() is not reached and the dialog stays open.
        const auto restore = qScopeGuard([this] {
            dxDBGrid1->setUpdatesEnabled(true);
            QApplication::restoreOverrideCursor();
        });
        // Each statement on its own: those sent before a failing one stay.
        for (const QString& sql : firmwareBatchStatements(m_devices, m_ids))
            TSystemRequests(*m_client).execSQL(sql, 30);
    }
    accept();
}

} // namespace zx
