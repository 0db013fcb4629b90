#include "fleet/documents/SensorSettingsInterfaces.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Translate.h"
#include "framework/base/Availability.h"
#include "framework/controls/FolderSql.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/InspectorView.h"

namespace zx {

namespace {

const QString kSensorPosted = QStringLiteral("*");

struct TSensorChoice {
    int value;
    const char* words; // null: the number itself
};

// Shows the row's choices with their words; the stored number stays what it is.
void sensorChoiceRow(TfmCard* card, const TCoverBuiltRow& row, std::initializer_list<TSensorChoice> choices)
{
    if (!card || row.index < 0)
        return;
    auto* images = qobject_cast<TImageDelegate*>(card->cardEdit->rowDelegate(row.index));
    if (!images)
        return;
    QList<TImageChoice> items;
    for (const TSensorChoice& c : choices)
        items.push_back({QString::number(c.value), -1,
                         c.words ? Translate(QString::fromUtf8(c.words)) : QString::number(c.value)});
    images->setItems(items);
    images->setShowDescription(true);
}

void sensorChoiceRow(TfmCard* card, const TCoverBuiltRow& row, const QList<TImageChoice>& items)
{
    if (!card || row.index < 0)
        return;
    if (auto* images = qobject_cast<TImageDelegate*>(card->cardEdit->rowDelegate(row.index))) {
        images->setItems(items);
        images->setShowDescription(true);
    }
}

} // namespace

QString sensorSettingCaseSql(const QString& column, const std::vector<std::pair<int, const char*>>& words)
{
    QString sql = QStringLiteral("case ") + column;
    for (const auto& [value, text] : words)
        sql += QStringLiteral(" when ") + QString::number(value) + QStringLiteral(" then ")
               + QuotedSqlString(Translate(QString::fromUtf8(text)));
    return sql + QStringLiteral(" else ") + column + QStringLiteral(" end");
}

void dropSensorSettingFormats(TDataSet& table, std::initializer_list<const char*> fields)
{
    for (const char* name : fields)
        if (TField* f = table.findField(QLatin1String(name)))
            f->setDisplayFormat(QString());
}

TSensorSettingsInterfaces::TSensorSettingsInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("SensorSettingsInterfaces"));
    // The terminal card's chart command and temperature rows light up.
    TAvailability::registerDialog(QStringLiteral("TfmThermodeGraph"));
    fiAccelerometerStgCard = NewCardInterface(owner, QStringLiteral("fiAccelerometerStgCard"),
                                              QStringLiteral("Настройки датчиков удара ^name"),
                                              QStringLiteral("Новые настройки датчиков удара"));
    fiAccelerometerStg = NewListInterface(owner, QStringLiteral("fiAccelerometerStg"),
                                          QStringLiteral("Настройки датчиков удара"), fiAccelerometerStgCard);
    fiThermodeSettingsCard = NewCardInterface(owner, QStringLiteral("fiThermodeSettingsCard"),
                                              QStringLiteral("Настройки датчиков температуры ^name"),
                                              QStringLiteral("Новые настройки датчиков температуры"));
    fiThermodeSettings = NewListInterface(owner, QStringLiteral("fiThermodeSettings"),
                                          QStringLiteral("Настройки датчиков температуры"), fiThermodeSettingsCard);

    fiAccelerometerStg->OnFormCreate = [this](TFmCreateArgs& a) { fiAccelerometerStgFormCreate(a); };
    fiAccelerometerStgCard->OnFormCreate = [this](TFmCreateArgs& a) { fiAccelerometerStgCardFormCreate(a); };
    fiAccelerometerStgCard->AfterRefresh = [this](TFmTableArgs& a) { fiAccelerometerStgCardAfterRefresh(a); };
    fiThermodeSettings->OnFormCreate = [this](TFmCreateArgs& a) { fiThermodeSettingsFormCreate(a); };
    fiThermodeSettingsCard->OnFormCreate = [this](TFmCreateArgs& a) { fiThermodeSettingsCardFormCreate(a); };
    fiThermodeSettingsCard->AfterRefresh = [this](TFmTableArgs& a) { fiThermodeSettingsCardAfterRefresh(a); };
}

TSensorSettingsInterfaces::~TSensorSettingsInterfaces()
{
    TAvailability::unregisterDialog(QStringLiteral("TfmThermodeGraph"));
}

// ---- Shock sensors

void TSensorSettingsInterfaces::fiAccelerometerStgFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbAccelerometerStg"));
    c.setFrom(QStringLiteral("tbAccelerometerStg Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kSensorPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kSensorPosted).AddColumn(QStringLiteral("Наименование"));
    c.addCol(sensorSettingCaseSql(QStringLiteral("Main.sensitivity"), {{0, "Отключено"}}),
             QStringLiteral("sensitivity"), QStringLiteral("sensitivity"))
        .AddColumn(QStringLiteral("Чувствительность"));
    c.addCol(QStringLiteral("Main.min_log_period"), QString(), kSensorPosted)
        .AddColumn(QStringLiteral("Минимальный период логирования, с"));
    c.addCol(sensorSettingCaseSql(QStringLiteral("Main.delay"), {{0, "Отключено"}, {65535, "До отключения ТА"}}),
             QStringLiteral("delay"), QStringLiteral("delay"))
        .AddColumn(QStringLiteral("Время удержания автомата в ошибке, c"));
    c.addCol(QStringLiteral("Main.isDefault"), QString(), kSensorPosted)
        .AddColumn(QStringLiteral("Использовать по умолчанию"), QStringLiteral("Check"));
}

void TSensorSettingsInterfaces::fiAccelerometerStgCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbAccelerometerStg"));
    c.setFrom(QStringLiteral("tbAccelerometerStg Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kSensorPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), kSensorPosted)
        .AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
    const TCoverBuiltRow sensitivity = c.addCol(QStringLiteral("Main.sensitivity"), QString(), kSensorPosted)
                                           .AddField(QStringLiteral("Чувствительность"), QStringLiteral("Image"));
    c.addCol(QStringLiteral("Main.min_log_period"), QString(), kSensorPosted)
        .AddField(QStringLiteral("Минимальный период логирования, с"));
    const TCoverBuiltRow delay = c.addCol(QStringLiteral("Main.delay"), QString(), kSensorPosted)
                                     .AddField(QStringLiteral("Время удержания автомата в ошибке"),
                                               QStringLiteral("Image"));
    c.addCol(QStringLiteral("Main.isDefault"), QString(), kSensorPosted)
        .AddField(QStringLiteral("Использовать по умолчанию"), QStringLiteral("Check"));

    auto* card = qobject_cast<TfmCard*>(a.fm);
    QList<TImageChoice> levels{{QStringLiteral("0"), -1, Translate(QStringLiteral("Отключено"))}};
    for (int n = 1; n <= 20; ++n)
        levels.push_back({QString::number(n), -1, QString::number(n)});
    sensorChoiceRow(card, sensitivity, levels);
    sensorChoiceRow(card, delay,
                    {{0, "Отключено"},
                     {600, "10 минут"},
                     {1800, "30 минут"},
                     {3600, "1 час"},
                     {7200, "2 часа"},
                     {18000, "5 часов"},
                     {36000, "10 часов"},
                     {65535, "До отключения ТА"}});
}

void TSensorSettingsInterfaces::fiAccelerometerStgCardAfterRefresh(TFmTableArgs& a)
{
    if (a.table)
        dropSensorSettingFormats(*a.table, {"delay"});
}

// ---- Temperature sensors

void TSensorSettingsInterfaces::fiThermodeSettingsFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbThermodeSettings"));
    c.setFrom(QStringLiteral("tbThermodeSettings Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kSensorPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), kSensorPosted).AddColumn(QStringLiteral("Наименование"));
    c.addCol(sensorSettingCaseSql(QStringLiteral("Main.log_period"), {{0, "Отключено"}}),
             QStringLiteral("log_period"), QStringLiteral("log_period"))
        .AddColumn(QStringLiteral("Период логирования, с"));
    c.addCol(QStringLiteral("Main.temp_max"), QString(), kSensorPosted).AddColumn(QStringLiteral("Верхний предел"));
    c.addCol(QStringLiteral("Main.temp_min"), QString(), kSensorPosted).AddColumn(QStringLiteral("Нижний предел"));
    c.addCol(QStringLiteral("Main.temp_hysteresis"), QString(), kSensorPosted)
        .AddColumn(QStringLiteral("Гистерезис"));
    c.addCol(sensorSettingCaseSql(QStringLiteral("Main.delay"), {{65535, "Отключено"}}), QStringLiteral("delay"),
             QStringLiteral("delay"))
        .AddColumn(QStringLiteral("Задержка контроля температуры, c"));
    c.addCol(QStringLiteral("Main.isDefault"), QString(), kSensorPosted)
        .AddColumn(QStringLiteral("Использовать по умолчанию"), QStringLiteral("Check"));
}

void TSensorSettingsInterfaces::fiThermodeSettingsCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbThermodeSettings"));
    c.setFrom(QStringLiteral("tbThermodeSettings Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kSensorPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kSensorPosted).AddField(QStringLiteral("Наименование"));
    const TCoverBuiltRow period = c.addCol(QStringLiteral("Main.log_period"), QString(), kSensorPosted)
                                      .AddField(QStringLiteral("Период логирования"), QStringLiteral("Image"));
    c.addCol(QStringLiteral("Main.temp_max"), QString(), kSensorPosted).AddField(QStringLiteral("Верхний предел"));
    c.addCol(QStringLiteral("Main.temp_min"), QString(), kSensorPosted).AddField(QStringLiteral("Нижний предел"));
    c.addCol(QStringLiteral("Main.temp_hysteresis"), QString(), kSensorPosted)
        .AddField(QStringLiteral("Гистерезис"));
    const TCoverBuiltRow delay = c.addCol(QStringLiteral("Main.delay"), QString(), kSensorPosted)
                                     .AddField(QStringLiteral("Задержка контроля температуры"),
                                               QStringLiteral("Image"));
    c.addCol(QStringLiteral("Main.isDefault"), QString(), kSensorPosted)
        .AddField(QStringLiteral("Использовать по умолчанию"), QStringLiteral("Check"));

    auto* card = qobject_cast<TfmCard*>(a.fm);
    sensorChoiceRow(card, period,
                    {{0, "Отключено"},
                     {600, "10 минут"},
                     {1800, "30 минут"},
                     {3600, "1 час"},
                     {7200, "2 часа"},
                     {18000, "5 часов"},
                     {36000, "10 часов"}});
    sensorChoiceRow(card, delay,
                    {{0, "0 минут"},
                     {300, "5 минут"},
                     {600, "10 минут"},
                     {1800, "30 минут"},
                     {3600, "1 час"},
                     {7200, "2 часа"},
                     {10800, "3 часа"},
                     {65535, "Не контролировать"}});
}

void TSensorSettingsInterfaces::fiThermodeSettingsCardAfterRefresh(TFmTableArgs& a)
{
    if (a.table)
        dropSensorSettingFormats(*a.table, {"delay", "log_period"});
}

} // namespace zx
