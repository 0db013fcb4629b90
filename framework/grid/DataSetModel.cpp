#include "framework/grid/DataSetModel.h"

#include "core/data/Field.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

bool isDateKind(TFieldType kind)
{
    return kind == TFieldType::Date || kind == TFieldType::Time || kind == TFieldType::DateTime;
}

// A stored date or time as a grid shows it: the date, the time to the second,
// or both, a date-time at midnight as its date. The day count is the wall
// time the server holds, so it is read as it stands: a local QDateTime asked
// the time zone's rules for every cell (most of the time it took to sample a
// column's widths), and found no such time in the hour the clocks skip in
// spring, so that such a cell showed its raw day count.
QString dayCountText(TFieldType kind, double days)
{
    if (!std::isfinite(days) || std::fabs(days) > 1e9)
        return QString::number(days, 'g', 15);
    constexpr qint64 kMsPerDay = 86400000;
    double whole = std::trunc(days);
    // Before day zero the fraction still counts forward from midnight.
    qint64 ms = std::llround(std::fabs(days - whole) * double(kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += days < 0 ? -1 : 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(qint64(whole));
    // The grid shows time to the second; the stored fraction is kept for
    // editing and comparison, never read by a user.
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms - ms % 1000));
    switch (kind) {
    case TFieldType::Date:
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    case TFieldType::Time:
        return time.toString(QStringLiteral("hh:mm:ss"));
    default:
        if (ms == 0)
            return date.toString(QStringLiteral("dd.MM.yyyy"));
        return date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + time.toString(QStringLiteral("hh:mm:ss"));
    }
}


} // namespace

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

DataSetModel::DataSetModel(TDataSet* dataSet, QObject* parent) : QAbstractTableModel(parent)
{
    setDataSet(dataSet);
}

DataSetModel::~DataSetModel()
{
    if (m_dataSet)
        m_dataSet->removeObserver(this);
}

void DataSetModel::setDataSet(TDataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    beginResetModel();
    if (m_dataSet)
        m_dataSet->removeObserver(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->addObserver(this);
    rebuildColumns();
    m_rows = storedRowCount();
    endResetModel();
}

TField* DataSetModel::fieldAt(int column) const
{
    if (!m_dataSet || column < 0 || column >= int(m_columns.size()))
        return nullptr;
    const int index = m_columns[size_t(column)];
    return index < m_dataSet->fieldCount() ? m_dataSet->field(index) : nullptr;
}

int DataSetModel::columnOf(const QString& fieldName) const
{
    for (int c = 0; c < int(m_columns.size()); ++c) {
        const TField* f = fieldAt(c);
        if (f && f->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

void DataSetModel::setCheckBoxField(const QString& fieldName, bool on)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_checkBoxFields.size() && at < 0; ++i) {
        if (m_checkBoxFields[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            at = i;
    }
    if (on == (at >= 0))
        return;
    if (on)
        m_checkBoxFields.append(fieldName);
    else
        m_checkBoxFields.removeAt(at);
    const int column = columnOf(fieldName);
    if (column >= 0 && m_rows > 0)
        emit dataChanged(index(0, column), index(m_rows - 1, column));
}

bool DataSetModel::isCheckBox(const TField& field) const
{
    return field.dataType() == TFieldType::Boolean
           || (field.isNumeric() && m_checkBoxFields.contains(field.fieldName(), Qt::CaseInsensitive));
}

int DataSetModel::currentRow() const
{
    if (!m_dataSet || !m_dataSet->active() || m_dataSet->isEmpty())
        return -1;
    const int row = m_dataSet->recNo() - 1;
    return row < m_rows ? row : -1;
}

void DataSetModel::setCurrentRow(int row)
{
    if (!m_dataSet || !m_dataSet->active() || row < 0 || row >= m_rows || row >= m_dataSet->recordCount())
        return;
    if (m_dataSet->recNo() != row + 1)
        m_dataSet->setRecNo(row + 1);
}

QString DataSetModel::cellText(const TField& field, int64_t record)
{
    if (field.isNullAt(record))
        return QString();
    const TFieldType kind = field.dataType();
    switch (field.storageClass()) {
    case TStorageClass::Text:
        return fromCp1251(field.textAt(record));
    case TStorageClass::Int32:
    case TStorageClass::Int64: {
        const qint64 v = field.intAt(record);
        if (kind == TFieldType::Boolean)
            return v ? QStringLiteral("True") : QStringLiteral("False");
        if (!field.displayFormat().isEmpty())
            return FormatFloat(field.displayFormat(), double(v));
        return QString::number(v);
    }
    case TStorageClass::Double: {
        const double v = field.floatAt(record);
        if (isDateKind(kind))
            return dayCountText(kind, v);
        if (!field.displayFormat().isEmpty())
            return FormatFloat(field.displayFormat(), v);
        return LocaleNumberText(kind == TFieldType::Currency ? TJValue::fromCurrency(v).toString()
                                                             : TJValue(v).toString());
    }
    }
    return QString();
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const TField* field = fieldAt(index.column());
    if (!field)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (isCheckBox(*field))
            return {};
        const int64_t record = recordOfRow(index.row());
        if (record < 0)
            return {};
        // The record being edited shows what is typed, not what is stored.
        if (m_dataSet->isEditing() && m_dataSet->recNo() == index.row() + 1)
            return field->displayText();
        return cellText(*field, record);
    }
    case Qt::CheckStateRole: {
        if (!isCheckBox(*field))
            return {};
        const int64_t record = recordOfRow(index.row());
        if (record < 0)
            return {};
        bool on = false;
        if (m_dataSet->isEditing() && m_dataSet->recNo() == index.row() + 1)
            on = !field->isNull() && field->asFloat() != 0;
        else if (field->storageClass() == TStorageClass::Double)
            on = !field->isNullAt(record) && field->floatAt(record) != 0;
        else
            on = !field->isNullAt(record) && field->intAt(record) != 0;
        return on ? Qt::Checked : Qt::Unchecked;
    }
    case ValueRole: {
        const int64_t record = recordOfRow(index.row());
        if (record < 0)
            return {};
        // Like the text, the value of the record being edited is what is typed.
        if (m_dataSet->isEditing() && m_dataSet->recNo() == index.row() + 1) {
            if (field->isNull())
                return {};
            switch (field->storageClass()) {
            case TStorageClass::Text:
                return field->asString();
            case TStorageClass::Int32:
            case TStorageClass::Int64:
                return field->value().toInt64();
            case TStorageClass::Double:
                return field->asFloat();
            }
            return {};
        }
        if (field->isNullAt(record))
            return {};
        switch (field->storageClass()) {
        case TStorageClass::Text:
            return fromCp1251(field->textAt(record));
        case TStorageClass::Int32:
        case TStorageClass::Int64:
            return qint64(field->intAt(record));
        case TStorageClass::Double:
            return field->floatAt(record);
        }
        return {};
    }
    case Qt::TextAlignmentRole:
        if (isCheckBox(*field))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        if (field->isNumeric())
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section >= 0 && section < m_rows ? QVariant(section + 1) : QVariant();
    const TField* field = fieldAt(section);
    if (!field)
        return {};
    const auto own = m_headerCaptions.constFind(field->fieldName().toLower());
    return own != m_headerCaptions.cend() ? *own : field->displayLabel();
}

void DataSetModel::setHeaderCaption(const QString& fieldName, const QString& caption)
{
    const QString key = fieldName.toLower();
    if (caption.isEmpty()) {
        if (!m_headerCaptions.remove(key))
            return;
    } else {
        if (m_headerCaptions.value(key) == caption)
            return;
        m_headerCaptions.insert(key, caption);
    }
    const int column = columnOf(fieldName);
    if (column >= 0)
        emit headerDataChanged(Qt::Horizontal, column, column);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const TField* field = fieldAt(index.column());
    if (!field)
        return flags;
    const bool editable = !m_readOnly && !field->readOnly() && !field->calculated();
    // A read-only check box still shows its state through CheckStateRole.
    if (editable)
        flags |= isCheckBox(*field) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return flags;
}

void DataSetModel::setFieldValue(TField& field, const QVariant& value)
{
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
        field.clear();
        return;
    }
    // Editors hand typed values; only texts go through the field's parsing.
    switch (value.typeId()) {
    case QMetaType::QDate:
        field.setAsDateTime(QDateTime(value.toDate(), QTime(0, 0)));
        break;
    case QMetaType::QDateTime:
        field.setAsDateTime(value.toDateTime());
        break;
    case QMetaType::Bool:
        field.setAsBoolean(value.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        field.setAsInteger(value.toLongLong());
        break;
    case QMetaType::Double:
        field.setAsFloat(value.toDouble());
        break;
    case QMetaType::QByteArray:
        field.setAsBytes(value.toByteArray());
        break;
    default:
        field.setAsString(value.toString());
    }
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= m_rows || !m_dataSet || !m_dataSet->active())
        return false;
    TField* field = fieldAt(index.column());
    if (!field || m_readOnly || field->readOnly() || field->calculated())
        return false;
    const bool check = isCheckBox(*field);
    if ((check && role != Qt::CheckStateRole) || (!check && role != Qt::EditRole))
        return false;
    try {
        if (m_dataSet->recNo() != index.row() + 1) {
            setCurrentRow(index.row());
            if (m_dataSet->recNo() != index.row() + 1)
                return false;
        }
        if (!m_dataSet->isEditing())
            m_dataSet->edit();
        if (check) {
            const bool on = value.toInt() == Qt::Checked;
            if (field->dataType() == TFieldType::Boolean)
                field->setAsBoolean(on);
            else
                field->setAsInteger(on ? 1 : 0);
        } else {
            setFieldValue(*field, value);
        }
    } catch (...) {
        ReportDataSetError(std::current_exception());
        return false;
    }
    return true;
}

bool DataSetModel::submit()
{
    if (!m_dataSet || !m_dataSet->active() || !m_dataSet->isEditing())
        return true;
    try {
        m_dataSet->post();
    } catch (...) {
        ReportDataSetError(std::current_exception());
        return false;
    }
    return true;
}

void DataSetModel::revert()
{
    if (!m_dataSet || !m_dataSet->active() || !m_dataSet->isEditing())
        return;
    try {
        m_dataSet->cancel();
    } catch (...) {
        ReportDataSetError(std::current_exception());
    }
}

void ReportDataSetError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Abort&) {
    } catch (const Error& e) {
        promptService()->ask(TPromptKind::Warning, ApplicationTitle(), e.message());
    } catch (const std::exception& e) {
        promptService()->ask(TPromptKind::Warning, ApplicationTitle(), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        promptService()->ask(TPromptKind::Warning, ApplicationTitle(), QStringLiteral("Неизвестная ошибка"));
    }
}

// ---- The dataset's notifications -------------------------------------------------

void DataSetModel::rowAboutToBeInserted(int row)
{
    if (m_resetting || row < 0 || row > m_rows)
        return;
    beginInsertRows(QModelIndex(), row, row);
    m_inserting = true;
}

void DataSetModel::rowInserted(int /*row*/)
{
    if (!m_inserting)
        return;
    m_inserting = false;
    ++m_rows;
    endInsertRows();
}

void DataSetModel::rowAboutToBeRemoved(int row)
{
    if (m_resetting || row < 0 || row >= m_rows)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_removing = true;
}

void DataSetModel::rowRemoved(int /*row*/)
{
    if (!m_removing)
        return;
    m_removing = false;
    --m_rows;
    endRemoveRows();
}

void DataSetModel::rowChanged(int row)
{
    if (m_resetting || row < 0 || row >= m_rows || m_columns.empty())
        return;
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void DataSetModel::rowsChanged(int first, int last)
{
    if (m_resetting || m_columns.empty())
        return;
    first = std::max(first, 0);
    last = std::min(last, m_rows - 1);
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, int(m_columns.size()) - 1));
}

void DataSetModel::aboutToReset()
{
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

void DataSetModel::reset()
{
    // A dataset whose controls were disabled sends the reset alone.
    if (!m_resetting)
        beginResetModel();
    rebuildColumns();
    m_rows = storedRowCount();
    m_resetting = false;
    endResetModel();
}

void DataSetModel::currentChanged(int row)
{
    emit currentRowChanged(row < m_rows ? row : -1);
}

void DataSetModel::stateChanged(TDataSetState /*state*/)
{
    // Leaving the edit state shows the stored values again; a refused post
    // that cancels puts back what was there.
    const int row = currentRow();
    if (!m_resetting && !m_inserting && !m_removing && row >= 0 && !m_columns.empty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void DataSetModel::rebuildColumns()
{
    m_columns.clear();
    if (!m_dataSet)
        return;
    for (int i = 0; i < m_dataSet->fieldCount(); ++i) {
        if (m_dataSet->field(i)->visible())
            m_columns.push_back(i);
    }
}

int DataSetModel::storedRowCount() const
{
    return m_dataSet && m_dataSet->active() ? m_dataSet->recordCount() : 0;
}

int64_t DataSetModel::recordOfRow(int row) const
{
    if (!m_dataSet || !m_dataSet->active() || row < 0 || row >= m_dataSet->recordCount())
        return -1;
    return m_dataSet->recordAt(row);
}

} // namespace zx
