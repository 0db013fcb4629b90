#pragma once

#include "core/data/JTable.h"
#include "logistics/waybills/WaybillTrips.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace zx {

class GridLayoutModel;
class GridView;
class TField;

// "Пункт назначения путевого листа": one trip of the waybill card, edited on
// a private record with the trips page's fields and written back on OK,
// when the other trips, the orders and the requests make room for its
// number. The number buttons of the trips page use it without showing it.
class TfmWaybillTrip : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmWaybillTrip";

    TfmWaybillTrip(const TWaybillTripTables& tables, TJClient* client, QWidget* parent = nullptr);
    ~TfmWaybillTrip() override;

    // New-trip mode; else the trip of that id on the trips page.
    void setNewTrip();
    void setTripId(qint64 id);
    bool newTrip() const { return m_newTrip; }
    qint64 tripId() const { return m_tripId; }
    int oldTripNo() const { return m_oldNo; }

    // Fills the private record from the trips page ("Record ... not found."
    // when the trip is gone).
    void loadTrip();
    // Renumbers the pages for the record's number and writes the record
    // back onto the trips page.
    void saveTrip();
    void fillOrders();
    void fillServiceRequests();
    void updateNoteCaption();

    // The buttons of "Тип:" and "Наименование:".
    void chooseType();
    void chooseDestination();
    void openDestinationCard();

    // The private record.
    TJTable table;
    // The orders and requests of this trip, as the tabs show them.
    TJTable tbOrders;
    TJTable tbRequests;

    QSpinBox* edTripNo = nullptr;
    QLineEdit* edTableCaption = nullptr;
    QToolButton* btChooseType = nullptr;
    QLineEdit* edName = nullptr;
    QToolButton* btChooseName = nullptr;
    QToolButton* btOpenCard = nullptr;
    QLineEdit* edBusinessHours = nullptr;
    QLineEdit* edPhone = nullptr;
    QLineEdit* edPerson = nullptr;
    QPlainTextEdit* edAddress = nullptr;
    QPlainTextEdit* edNote = nullptr;
    QSpinBox* edPlannedCount = nullptr;
    QSpinBox* edRealCount = nullptr;
    QLineEdit* edPlannedArrival = nullptr;
    QSpinBox* edPlannedDelay = nullptr;
    QLineEdit* edPlannedDeparture = nullptr;
    QLineEdit* edRealArrival = nullptr;
    QSpinBox* edRealDelay = nullptr;
    QLineEdit* edRealDeparture = nullptr;
    QTabWidget* pageControl = nullptr;
    GridView* gridOrders = nullptr;
    GridView* gridRequests = nullptr;
    QPlainTextEdit* edDriverNote = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

    // The date editors' text format.
    static QString dateTimeFormat();

    // Closing otherwise than by OK: asks whether to save a changed record.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TBinding {
        QWidget* editor;
        QString field;
    };
    QGroupBox* group(const char* caption);
    QToolBar* gridTools(GridView* grid);
    GridView* makeGrid(const char* name, std::unique_ptr<GridLayoutModel>& layout,
                       const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>>& bands,
                       TJTable& rows);
    void bind(QWidget* editor, const char* field);
    void showRecord(QWidget* except = nullptr);
    void editorChanged(QWidget* editor, const QString& field);
    void timeChanged(const char* prefix, int which, QWidget* editor);
    void recordFieldChange(TField& field);
    void readDestination(const char* table, qint64 id);
    void updateCounts();
    void finish(int result);
    int tableIdOf(const QString& name) const;
    void copyStructure(TJTable& to, const TJTable* from, bool withAction);

    TWaybillTripTables m_t;
    TJClient* m_client;
    bool m_newTrip = false;
    qint64 m_tripId = 0;
    int m_oldNo = 0;
    bool m_loaded = false;
    bool m_showing = false;
    bool m_finished = false;
    std::vector<TBinding> m_bindings;
    std::unique_ptr<GridLayoutModel> m_ordersLayout;
    std::unique_ptr<GridLayoutModel> m_requestsLayout;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
};

} // namespace zx
