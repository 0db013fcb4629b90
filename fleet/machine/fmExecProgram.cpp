#include "fleet/machine/fmExecProgram.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

namespace zx {

namespace {

QVariant execProgramSetting(const QString& name, const QVariant& def)
{
    TfmManager* manager = TFmInterface::fmManager();
    return manager ? manager->getValue(QStringLiteral("TfmExecProgram"), QString(), name, def) : def;
}

} // namespace

QString TfmExecProgram::settingName(int vmProtocolId)
{
    return vmProtocolId == 1 ? QStringLiteral("saeco_prg") : QStringLiteral("eva_prg");
}

TfmExecProgram::TfmExecProgram(int protocolId, TJTransport* connection, QWidget* parent)
    : TfmCommandDialog(QStringLiteral("Выполнение программы аудита"), QStringLiteral("Выберите программу аудита"), parent),
      vmProtocolId(protocolId)
{
    setObjectName(QStringLiteral("TfmExecProgram"));
    edProgramName = new QComboBox(this);
    edProgramName->setObjectName(QStringLiteral("edProgramName"));
    edProgramName->addItems({QStringLiteral("List 1"), QStringLiteral("List 2")});
    fields()->addRow(Translate(QStringLiteral("Программа аудита:")), edProgramName);
    edExecType = new QCheckBox(Translate(QStringLiteral("Отложенная доставка файла аудита")), this);
    edExecType->setObjectName(QStringLiteral("edExecType"));
    fields()->addRow(QString(), edExecType);

    QString stored;
    if (vmProtocolId == 1) {
        TJTable programs;
        programs.JClient = connection;
        programs.SQL = {QStringLiteral("select id, name from tbSaecoProgram where isDeleted = 0 order by name")};
        programs.selectFromDB(30);
        edProgramName->clear();
        for (programs.first(); !programs.eof(); programs.next())
            edProgramName->addItem(programs.fieldByName(QStringLiteral("name"))->asString());
        stored = execProgramSetting(settingName(1), QStringLiteral("Total Counters")).toString();
    } else {
        stored = execProgramSetting(settingName(vmProtocolId), QStringLiteral("List 1")).toString();
    }
    const int at = edProgramName->findText(stored);
    edProgramName->setCurrentIndex(at >= 0 ? at : (edProgramName->count() > 0 ? 0 : -1));
    if (at < 0 && vmProtocolId == 1)
        edProgramName->setCurrentIndex(-1);
}

void TfmExecProgram::accept()
{
    const QString chosen = edProgramName->currentText();
    if (chosen.isEmpty())
        throw Error(Translate(QStringLiteral("Выберите программу аудита.")));
    if (TfmManager* manager = TFmInterface::fmManager())
        manager->putValue(QStringLiteral("TfmExecProgram"), QString(), settingName(vmProtocolId), chosen);
    TfmCommandDialog::accept();
}

} // namespace zx
