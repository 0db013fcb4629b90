#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;

namespace zx {

class TFmInterface;
class TJTable;
class TJTransport;
class TSelection;

// Kinds of filters on the bar, by their stored numbers.
constexpr int fkDate = 0;
constexpr int fkDateInterval = 1;
constexpr int fkLookup = 2;
constexpr int fkDateOverlap = 3;
constexpr int fkCheck = 4;
constexpr int fkAction = 5;

// One filter of the bar: its caption label (dates and lookups) and its editor.
class TFilterPanelFilter {
public:
    TFilterPanelFilter() = default;
    ~TFilterPanelFilter();
    TFilterPanelFilter(const TFilterPanelFilter&) = delete;
    TFilterPanelFilter& operator=(const TFilterPanelFilter&) = delete;

    int kind = fkDate;
    // As the handler passed it, untranslated.
    QString caption;
    // A QDateEdit, a TDateInterval, a read-only QLineEdit, a QCheckBox or a QPushButton.
    QWidget* control = nullptr;
    QLabel* label = nullptr;

    // ---- Lookup only.
    QPointer<TFmInterface> templateInterface;
    QString nameField;
    // The chooser's condition; the part after "|" restricts its folder tree.
    QString where;
    // 0: no filter.
    qint64 id = 0;
    // Made on first use: the one-row table the chooser writes into.
    std::unique_ptr<TSelection> chooserSelection;
    std::unique_ptr<TJTable> chooserTable;
};

// The filter bar at the top of list, register and table forms: each filter a
// caption and an editor, laid out left to right. It turns the values into a
// condition with named parameters for the host's selection, keeps them per
// entity interface between runs, and tells the host when the user changed one.
class TFilterPanel : public QFrame {
    Q_OBJECT
public:
    explicit TFilterPanel(QWidget* parent = nullptr);
    ~TFilterPanel() override;

    int ShiftLeft = 0;
    int ShiftTop = 0;
    int ShiftBottom = 0;
    // sender: the control whose value the user changed.
    std::function<void(QObject* sender)> OnFilterChange;

    // The host's entity interface (lookup choosers, actions) and form (actions).
    QPointer<TFmInterface> fmInterface;
    QPointer<QWidget> form;
    // The connection the lookup choosers' tables are made on.
    TJTransport* JClient = nullptr;

    // ---- Adding: each makes the label and the control and shows the bar.
    void addDateFilter(const QString& field, const QString& caption);
    void addDateIntervalFilter(const QString& field, const QString& caption);
    void addDateOverlapFilter(const QString& startField, const QString& endField, const QString& caption);
    void addModalFilter(const QString& field, const QString& caption, TFmInterface* templateInterface,
                        const QString& nameField, const QString& where);
    void addCheckFilter(const QString& field, const QString& caption);
    void addAction(const QString& caption);

    // ---- Reading.
    int getFilterCount() const { return int(m_filters.size()); }
    TFilterPanelFilter* getFilter(int index) const { return m_filters[size_t(index)].second.get(); }
    QString getFilterFieldName(int index) const;
    QWidget* getFilterComponent(int index) const;
    // Raises "Filter not found (TFilterPanel.getFilterByControl)."
    TFilterPanelFilter* getFilterByControl(const QObject* control) const;

    // ---- Using.
    // The condition of all filters; adds every filter's parameters to the
    // selection (whose parameters the host cleared first).
    QString getWhere(TSelection& selection);
    // Restoring the values fires no OnFilterChange.
    void loadSettings(TFmInterface* fi, const QString& prefix);
    void saveSettings(TFmInterface* fi, const QString& prefix);
    void clearFilters();
    // The final vertical layout, once every filter is added.
    void arrangeControls();

    // A lookup's buttons: 0 chooses, 1 clears.
    void lookupButtonClick(QWidget* control, int buttonIndex);

private:
    TFilterPanelFilter& append(const QString& name, int kind, const QString& caption, QWidget* control);
    // Left of the next item: ShiftLeft, or 16 pixels after the last control.
    int nextLeft() const;
    QLabel* placeLabeled(const QString& caption, QWidget* control, int width);
    void grow(const QWidget* control);
    void fireChange(QObject* sender);
    void prepareChooser(TFilterPanelFilter& filter);
    static QString settingsName(const QString& prefix, int index, const char* suffix);

    std::vector<std::pair<QString, std::unique_ptr<TFilterPanelFilter>>> m_filters;
    bool m_eventsOff = false;
};

} // namespace zx
