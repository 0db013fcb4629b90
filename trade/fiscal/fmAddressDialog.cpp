/*
 * Edits one record's address both as a single line and as separate parts, and writes both back on
 * OK. setRecord() remembers the data set and field name and loads the editors; partFields() is the
 * one table of suffixes, limits and editors that loading, limiting and saving all walk. One fill
 * button sends the line to the kernel's address service, the other builds the line locally from
 * TAddressParts. While the code fills fields itself, m_filling keeps the two region lists from
 * driving each other, and m_modified decides whether closing asks about saving.
 */
#include "trade/fiscal/fmAddressDialog.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/services/KernelAPI.h"
#include "core/services/KernelKinds.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "mainwindow/MainServices.h"
#include "reference/ReferenceServices.h"
#include "trade/fiscal/AddressRegions.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace zx {

namespace {

const char kLatitude[] = "latitude";
const char kLongitude[] = "longitude";
const int kCoordinateLimit = 50;

// A position the service found none for comes back as 0, 0: no address of
// the register lies there, and writing it would move the record to the sea.
QString coordinateText(double latitude, double longitude, double value)
{
    // Both have to be zero. A position on the equator, such as 0 and 37.5, still counts as found
    // and gives "0" for its latitude.
    if (latitude == 0 && longitude == 0)
        return QString();
    // Ten significant digits, with a point whatever the user's locale: 55.75582612345 becomes
    // "55.75582612".
    return QString::number(value, 'g', 10);
}

QLineEdit* newEdit(QWidget* parent, const char* name, int limit)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(limit);
    return e;
}

QComboBox* newList(QWidget* parent, const char* name, const QStringList& items, int limit)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    // Text typed and confirmed with Enter must not become a new entry: regionChosen() pairs the
    // names and the codes by index, and an extra item in one list would break that.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // Adding items to an empty list selects the first one. Without this a blank address would
    // start out with a region already chosen.
    c->setCurrentIndex(-1);
    c->lineEdit()->setMaxLength(limit);
    return c;
}

} // namespace

TfmAddressDialog::TfmAddressDialog(TKernelAPI* kernel, QWidget* parent) : QDialog(parent), m_kernel(kernel)
{
    setObjectName(QStringLiteral("TfmAddressDialog"));
    setWindowTitle(Translate(QStringLiteral("Адрес")));
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(new QLabel(Translate(QStringLiteral("Адрес одной строкой:")), this));
    edAddress = new QPlainTextEdit(this);
    edAddress->setObjectName(QStringLiteral("edAddress"));
    // Otherwise Tab would put a tab character into the address instead of moving on to the next
    // field.
    edAddress->setTabChangesFocus(true);
    edAddress->setFixedHeight(edAddress->fontMetrics().lineSpacing() * 3 + 12);
    layout->addWidget(edAddress);

    auto* fills = new QHBoxLayout;
    btFillParts = new QPushButton(QIcon::fromTheme(QStringLiteral("go-down"), style()->standardIcon(QStyle::SP_ArrowDown)),
                                  Translate(QStringLiteral("Заполнить автоматически")), this);
    btFillParts->setObjectName(QStringLiteral("btFillParts"));
    // Push buttons in a dialog are auto-default, so this one would take Enter over from OK
    // whenever it had the focus.
    btFillParts->setAutoDefault(false);
    btFillLine = new QPushButton(QIcon::fromTheme(QStringLiteral("go-up"), style()->standardIcon(QStyle::SP_ArrowUp)),
                                 Translate(QStringLiteral("Заполнить автоматически")), this);
    btFillLine->setObjectName(QStringLiteral("btFillLine"));
    btFillLine->setAutoDefault(false);
    // The glyph on the right: the parts go up into the line.
    btFillLine->setLayoutDirection(Qt::RightToLeft);
    fills->addWidget(btFillParts);
    fills->addStretch();
    fills->addWidget(btFillLine);
    layout->addLayout(fills);

    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    const auto label = [&](const char* text, int column) {
        grid->addWidget(new QLabel(Translate(QString::fromUtf8(text)), this), row, column);
    };
    // Builds one row with a part and its type. The pointers are taken by reference, so each call
    // also sets the two class members that partFields() hands out later. The row counter is shared
    // with the lines around it and moves on here.
    const auto pairRow = [&](const char* caption, QLineEdit*& name, const char* nameObject, int nameLimit,
                             QLineEdit*& type, const char* typeObject) {
        label(caption, 0);
        name = newEdit(this, nameObject, nameLimit);
        grid->addWidget(name, row, 1);
        label("Тип:", 2);
        type = newEdit(this, typeObject, 10);
        grid->addWidget(type, row, 3);
        ++row;
    };
    label("Индекс:", 0);
    edPostalCode = newEdit(this, "edPostalCode", 6);
    grid->addWidget(edPostalCode, row++, 1);
    label("Регион:", 0);
    cbRegion = newList(this, "cbRegion", AddressRegionNames(), 131);
    grid->addWidget(cbRegion, row, 1);
    label("Код:", 2);
    cbRegionCode = newList(this, "cbRegionCode", AddressRegionCodes(), 2);
    grid->addWidget(cbRegionCode, row++, 3);
    pairRow("Район:", edArea, "edArea", 120, edAreaType, "edAreaType");
    pairRow("Город:", edCity, "edCity", 120, edCityType, "edCityType");
    pairRow("Населённый пункт:", edSettlement, "edSettlement", 120, edSettlementType, "edSettlementType");
    pairRow("Улица:", edStreet, "edStreet", 120, edStreetType, "edStreetType");
    pairRow("Дом:", edHouse, "edHouse", 50, edHouseType, "edHouseType");
    pairRow("Корпус:", edBlock, "edBlock", 50, edBlockType, "edBlockType");
    pairRow("Квартира:", edFlat, "edFlat", 50, edFlatType, "edFlatType");
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 1);

    auto* coordinates = new QHBoxLayout;
    const auto coordinate = [&](const char* caption, QLineEdit*& edit, const char* object) {
        auto* l = new QLabel(Translate(QString::fromUtf8(caption)), this);
        edit = newEdit(this, object, kCoordinateLimit);
        edit->setReadOnly(true);
        coordinates->addWidget(l);
        coordinates->addWidget(edit);
        // Caption, editor and, below, the map link are gathered here so that showCoordinates()
        // hides or shows them as one group.
        m_coordinateWidgets << l << edit;
    };
    coordinate("Широта:", edLatitude, "edLatitude");
    coordinate("Долгота:", edLongitude, "edLongitude");
    // The target "map" is only a marker. The label does not open links itself but emits
    // linkActivated, and the handler below takes the position from the two coordinate editors.
    lbMap = new QLabel(QStringLiteral("<a href=\"map\">") + Translate(QStringLiteral("Отобразить на карте")) +
                           QStringLiteral("</a>"),
                       this);
    lbMap->setObjectName(QStringLiteral("lbMap"));
    lbMap->setTextInteractionFlags(Qt::TextBrowserInteraction);
    coordinates->addWidget(lbMap);
    m_coordinateWidgets << lbMap;
    layout->addLayout(coordinates);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btOk = new QPushButton(Translate(QStringLiteral("OK")), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(Translate(QStringLiteral("Отмена")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    // The button actions run inside Guarded() because Qt does not support exceptions that leave a
    // slot, and filling from the line throws on ordinary conditions such as an empty line.
    connect(btFillParts, &QPushButton::clicked, this, [this] { Guarded([this] { fillPartsFromLine(); }); });
    connect(btFillLine, &QPushButton::clicked, this, [this] { Guarded([this] { fillLineFromParts(); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { accept(); }); });
    connect(btCancel, &QPushButton::clicked, this, [this] { Guarded([this] { reject(); }); });
    connect(lbMap, &QLabel::linkActivated, this,
            [this] { Guarded([this] { openMapLocation(edLatitude->text(), edLongitude->text()); }); });

    const auto changed = [this] { m_modified = true; };
    connect(edAddress, &QPlainTextEdit::textChanged, this, changed);
    // The search is recursive and so also finds the line edits inside the two region lists. It has
    // to run after all the editors exist. The signal fires for text set by code as well, which is
    // why setRecord() clears m_modified at its end.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        connect(e, &QLineEdit::textChanged, this, changed);
    connect(cbRegion, &QComboBox::currentTextChanged, this, [this] { regionChosen(cbRegion, cbRegionCode); });
    connect(cbRegionCode, &QComboBox::currentTextChanged, this, [this] { regionChosen(cbRegionCode, cbRegion); });
}

std::vector<TfmAddressDialog::TPartField> TfmAddressDialog::partFields() const
{
    // The order is a contract with fillPartsFromLine(), which matches the service's values to
    // these entries by position. An entry without an editor is told apart by its suffix: empty for
    // the whole line, otherwise one of the two region lists.
    return {
        {"", 0, nullptr},
        {"_postalCode", 6, edPostalCode},
        {"_region", 131, nullptr},
        {"_regionCode", 2, nullptr},
        {"_area", 120, edArea},
        {"_areaType", 10, edAreaType},
        {"_city", 120, edCity},
        {"_cityType", 10, edCityType},
        {"_settlement", 120, edSettlement},
        {"_settlementType", 10, edSettlementType},
        {"_street", 120, edStreet},
        {"_streetType", 10, edStreetType},
        {"_house", 50, edHouse},
        {"_houseType", 10, edHouseType},
        {"_block", 50, edBlock},
        {"_blockType", 10, edBlockType},
        {"_flat", 50, edFlat},
        {"_flatType", 10, edFlatType},
    };
}

QString TfmAddressDialog::partText(const TPartField& part) const
{
    if (part.edit)
        return part.edit->text();
    const QLatin1String suffix(part.suffix);
    if (suffix.isEmpty())
        return edAddress->toPlainText();
    return (suffix == QLatin1String("_region") ? cbRegion : cbRegionCode)->currentText();
}

// Puts a text into whichever widget shows the part. A limit raised here for a long value stays
// raised until limitTo() runs again for the next record.
void TfmAddressDialog::setPartText(const TPartField& part, const QString& text)
{
    const QLatin1String suffix(part.suffix);
    if (!part.edit && suffix.isEmpty()) {
        edAddress->setPlainText(text);
        return;
    }
    QComboBox* list = part.edit ? nullptr : suffix == QLatin1String("_region") ? cbRegion : cbRegionCode;
    QLineEdit* line = part.edit ? part.edit : list->lineEdit();
    // The limit is for typing: a longer value the record or the service
    // brings is shown whole, or OK would write it back cut short.
    if (text.size() > line->maxLength())
        line->setMaxLength(int(text.size()));
    // The text is set directly instead of looking up an entry, so a region that is not in the list
    // is still shown and saved as it stands.
    if (list)
        list->setEditText(text);
    else
        line->setText(text);
}

void TfmAddressDialog::limitTo(const TPartField& part)
{
    // A limit of 0 marks the one-line address, whose plain text editor has no maximum length to
    // set.
    if (!part.limit || !m_table)
        return;
    // For "_area" the table gives 120: a string column of size 80 lowers that to 80, while one of
    // size 200 leaves it at 120. A column that is missing, not a string or without a size leaves
    // the table's limit alone.
    int limit = part.limit;
    // The record's own column may be narrower than the register's part: a
    // longer text would be refused when the card is saved.
    if (const TField* f = m_table->findField(m_field + QLatin1String(part.suffix));
        f && f->dataType() == TFieldType::String && f->size() > 0)
        limit = std::min(limit, f->size());
    if (part.edit)
        part.edit->setMaxLength(limit);
    else
        (QLatin1String(part.suffix) == QLatin1String("_region") ? cbRegion : cbRegionCode)
            ->lineEdit()
            ->setMaxLength(limit);
}

void TfmAddressDialog::showCoordinates(bool shown)
{
    for (QWidget* w : std::as_const(m_coordinateWidgets))
        w->setVisible(shown);
}

void TfmAddressDialog::setRecord(TDataSet* table, const QString& fieldName)
{
    m_table = table;
    m_field = fieldName;
    // The region is set before its code. Without the flag a known region name would pull its own
    // code into the other list, and a record whose two values disagree would not be shown as it
    // is.
    m_filling = true;
    for (const TPartField& part : partFields()) {
        // The limit comes first. setPartText() may raise it for a long stored value, and lowering
        // it afterwards would cut the text already shown.
        limitTo(part);
        // A null table or a missing field shows as empty text, so nothing of a previous record
        // stays behind.
        const TField* f = table ? table->findField(fieldName + QLatin1String(part.suffix)) : nullptr;
        setPartText(part, f ? f->asString() : QString());
    }
    const TField* latitude = table ? table->findField(QLatin1String(kLatitude)) : nullptr;
    const TField* longitude = table ? table->findField(QLatin1String(kLongitude)) : nullptr;
    edLatitude->setText(latitude ? latitude->asString() : QString());
    edLongitude->setText(longitude ? longitude->asString() : QString());
    showCoordinates(latitude && longitude);
    m_filling = false;
    // Has to be last, because each text set above has fired a change signal and may have marked
    // the dialog as modified.
    m_modified = false;
}

void TfmAddressDialog::regionChosen(QComboBox* chosen, QComboBox* other)
{
    if (m_filling)
        return;
    const int at = chosen->findText(chosen->currentText(), Qt::MatchExactly);
    // Text that matches no entry, such as a half-typed name, leaves the other list alone. The
    // second test ends the echo: changing the other list calls this method again with the roles
    // swapped, and that call finds both sides in step and returns.
    if (at < 0 || other->currentText() == other->itemText(at))
        return;
    other->setCurrentIndex(at);
    other->setEditText(other->itemText(at));
}

TAddressParts TfmAddressDialog::parts() const
{
    // Takes the texts as they stand, untrimmed and with any region typed outside the list; save()
    // does its own trimming.
    TAddressParts p;
    p.postalCode = edPostalCode->text();
    p.region = cbRegion->currentText();
    p.regionCode = cbRegionCode->currentText();
    p.area = edArea->text();
    p.areaType = edAreaType->text();
    p.city = edCity->text();
    p.cityType = edCityType->text();
    p.settlement = edSettlement->text();
    p.settlementType = edSettlementType->text();
    p.street = edStreet->text();
    p.streetType = edStreetType->text();
    p.house = edHouse->text();
    p.houseType = edHouseType->text();
    p.block = edBlock->text();
    p.blockType = edBlockType->text();
    p.flat = edFlat->text();
    p.flatType = edFlatType->text();
    return p;
}

void TfmAddressDialog::fillLineFromParts()
{
    edAddress->setPlainText(parts().oneLine());
}

void TfmAddressDialog::fillPartsFromLine()
{
    const QString line = edAddress->toPlainText().trimmed();
    if (line.isEmpty())
        throw Error(Translate(QStringLiteral("Укажите значение в поле \"Адрес одной строкой\".")));
    // Outside the main window there is no connection to ask the service on.
    if (!m_kernel)
        throw Error(Translate(QStringLiteral("Нет соединения с сервером.")));
    // The whole answer is fetched before any editor is touched, so a failed request cannot leave
    // the address half replaced.
    TAddressInfo a;
    try {
        a = m_kernel->decodeAddress(line, kernel::kShortTimeoutSec);
    } catch (const Error& e) {
        // The server names the service's host when it cannot reach it.
        if (e.message() == QLatin1String(kernel::kAddressServiceHost))
            throw Error(Translate(QStringLiteral("Не удаётся подключиться к базе данных ФИАС.")));
        throw;
    }

    m_filling = true;
    QString region = a.region;
    // "Московская обл" becomes "Московская обл."; a name that already ends in the full stop does
    // not match and gets no second one.
    if (region.endsWith(QStringLiteral(" обл")))
        region += u'.';
    // Same order as partFields() from its second entry on: a new part has to be added at the same
    // place in both.
    const QString values[] = {a.postalCode, region, a.regionCode, a.area, a.areaType, a.city, a.cityType,
                              a.settlement, a.settlementType, a.street, a.streetType, a.house, a.houseType,
                              a.block, a.blockType, a.flat, a.flatType};
    const std::vector<TPartField> fields = partFields();
    // values[0], the postal code, goes to fields[1]. Entry 0, the line itself, is skipped and
    // changes only if the user agrees below. A part the service left empty clears its editor.
    for (size_t i = 0; i < std::size(values); ++i)
        setPartText(fields[i + 1], values[i]);
    // With no position found both editors become empty, and save() then leaves the record's stored
    // coordinates as they were.
    edLatitude->setText(coordinateText(a.latitude, a.longitude, a.latitude));
    edLongitude->setText(coordinateText(a.latitude, a.longitude, a.longitude));
    m_filling = false;

    // The house result is looked at first. Values 0, 5 and 10 end the method here, so the address
    // result below is reported only for the others and the user gets at most one message.
    switch (a.houseQuality) {
    case 0:
    case 5: {
        // Built from the editors after the fill, so it includes the full stop added above. When it
        // equals the trimmed line there is nothing to offer and no question is asked.
        const QString recognised = parts().oneLine();
        if (recognised != line &&
            AskYesNo(QStringLiteral("Установить распознанный адрес в поле \"Адрес одной строкой\"?")))
            edAddress->setPlainText(recognised);
        return;
    }
    case 10:
        ShowInfo(QStringLiteral("Дом не найден в базе данных ФИАС."));
        return;
    default:
        break;
    }
    // These cases only inform. The parts filled in above stay in every case, and a value not
    // listed passes silently.
    switch (a.addressQuality) {
    case 1:
        ShowInfoFmt(QStringLiteral("Часть адреса (%) не распознана."), {a.unrecognisedParts});
        break;
    case 2:
        ShowWarning(QStringLiteral("Не удалось распознать адрес."));
        break;
    case 3:
        ShowInfo(QStringLiteral("Адрес задан неоднозначно, существуют альтернативные варианты."));
        break;
    default:
        break;
    }
}

void TfmAddressDialog::save()
{
    if (!m_table)
        return;
    // The record is put into editing before the first field is assigned; one that is already being
    // edited keeps its pending changes.
    if (!m_table->isEditing())
        m_table->edit();
    for (const TPartField& part : partFields()) {
        TField* f = m_table->findField(m_field + QLatin1String(part.suffix));
        const QString text = partText(part).trimmed();
        // Only a differing text is assigned. The comparison uses the trimmed text, so a stored
        // value with spaces at its ends is rewritten without them.
        if (f && f->asString() != text)
            f->setAsString(text);
    }
    const auto writeCoordinate = [&](const char* name, const QLineEdit* edit) {
        TField* f = m_table->findField(QLatin1String(name));
        const QString text = edit->text().trimmed();
        // An empty editor means no position is known, not that the stored one should be erased, so
        // saving never clears a coordinate.
        if (!f || text.isEmpty())
            return;
        bool ok = false;
        // A decimal comma is accepted too: "55,75" is read as 55.75, independent of the user's
        // locale. Text that is not a number is ignored.
        const double value = QLocale::c().toDouble(QString(text).replace(u',', u'.'), &ok);
        // Null is tested separately, so an unset field receives its value whatever asFloat() gives
        // for it.
        if (ok && (f->isNull() || f->asFloat() != value))
            f->setAsFloat(value);
    };
    writeCoordinate(kLatitude, edLatitude);
    writeCoordinate(kLongitude, edLongitude);
    m_modified = false;
}

void TfmAddressDialog::accept()
{
    // Saving comes first: if it throws, the base accept() is not reached and the dialog stays open
    // with the user's input.
    save();
    QDialog::accept();
}

void TfmAddressDialog::reject()
{
    if (m_modified) {
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
        if (answer == idCancel)
            return;
        if (answer == idYes) {
            // Esc and the close box do not pass through the Cancel button's handler, so the save
            // has its own Guarded(). When it fails, the dialog stays open.
            if (!Guarded([this] { save(); }))
                return;
            // The base method on purpose: this class's accept() would save a second time.
            QDialog::accept();
            return;
        }
    }
    // Nothing has to be undone here, since the record is written only by save().
    QDialog::reject();
}

void EditAddressWithDialog(TDataSet& table, const QString& fieldName, const QString& caption)
{
    // A modal card in front is preferred as the parent, so that this dialog opens above it; with
    // neither widget found the dialog has no parent.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    TfmAddressDialog dialog(mainKernelAPI(), parent);
    dialog.setWindowTitle(caption);
    dialog.setRecord(&table, fieldName);
    // The result is not needed: by the time exec() returns, save() has either written the row or
    // not. The dialog holds only a pointer to the table, which has to stay alive until then.
    dialog.exec();
}

} // namespace zx
