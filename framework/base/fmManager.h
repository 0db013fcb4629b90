#pragma once

#include "framework/base/SettingsStore.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include <QMdiArea>
#include <QPalette>

namespace zx {

class TDataSet;
class TFmInterface;
class TJClient;
class TfmEnvelop;

// What TFmInterface::open leaves for the form it constructs: a framework form
// takes no constructor arguments and reads this instead.
struct TOpenRequest {
    QPointer<TFmInterface> requestInterface;
    QString requestKey;
    bool requestModal = false;
    QVariantList requestValues;
    TDataSet* chooserDataSet = nullptr;
    QString chooserField;
    QString chooserKeyField;
    QString chooserNameField;
    QString chooserModalSD;
    QString chooserSearchText;
    bool autoInfill = false;
    QPointer<QWidget> autoInfillCard;
    QPointer<QWidget> duplicateOf;
};

// The one form manager of the program: the registry of open forms, the
// pending open request, window arrangement in the main window's document
// area and the per-user settings store.
class TfmManager : public QObject {
    Q_OBJECT
public:
    using TFormFactory = std::function<QWidget*()>;
    using TFormEvent = std::function<void(QWidget*)>;

    // mdiArea: where non-modal forms are shown as document windows; without
    // one they are top-level windows.
    explicit TfmManager(QObject* owner = nullptr, QMdiArea* mdiArea = nullptr,
                        const QString& settingsPath = TSettingsStore::DefaultSettingsPath());
    ~TfmManager() override;

    // The managers alive, in creation order.
    static const std::vector<TfmManager*>& managers();

    // ---- Form classes by name (case-insensitive), registered by each form
    // unit at start.
    static void registerFormClass(const QString& className, TFormFactory factory);
    static void unregisterFormClass(const QString& className);
    static const TFormFactory* findFormClass(const QString& className);

    std::vector<QIcon> Images;
    QIcon DefaultIcon;
    TFormEvent OnAddForm, OnDeleteForm, OnFormActivate, OnFormUpdate;
    // The table name of a table id (the schema); empty when unknown.
    std::function<QString(int)> TableNameById;
    // Points TableNameById at the schema of the connection (fetched on the
    // first document opened); null leaves no schema at all. The connection
    // must outlive the manager's use of it.
    void useSchemaOf(TJClient* connection);
    // The extended service mode: envelopes then offer their copy and id
    // commands.
    std::function<bool()> ExtendedMode;

    TOpenRequest& request() { return m_request; }
    // For a form in its constructor: the pending request, or "Unknown TfmInterface.".
    TFmInterface* requestedInterface() const;

    QMdiArea* mdiArea() const { return m_mdiArea; }
    // The document window that wraps a form; null for a form of its own.
    static TfmEnvelop* envelopeOf(const QWidget* form);
    // An entity's close handler kept the form open but out of the way
    // (Hide or Minimize): its document window goes, not the form inside it,
    // and a minimised envelope waits on the task bar as the user's would.
    static void putFormAside(QWidget* form, bool minimize);
    // Puts a form into an envelope in the document area (or shows it on its
    // own when there is no area).
    void envelope(QWidget* form);

    // ---- The registry of open forms.
    void addForm(QWidget* form);
    void deleteForm(QWidget* form);
    // Shading: a deactivated form's window-coloured controls turn a little
    // grey until it is active again.
    void formActivate(QWidget* form);
    void formDeactivate(QWidget* form);
    // The window colour darkened by 20 in each channel.
    static QColor shadeColor();
    static QColor windowColor();
    bool isShaded(const QWidget* form) const;
    void formUpdate(QWidget* form);
    int formCount() const { return int(m_forms.size()); }
    QWidget* form(int index) const { return m_forms[size_t(index)]; }
    bool isRegistered(const QWidget* form) const;
    // Last to first; false as soon as a form refuses to close.
    bool closeAll();

    static TFmInterface* findFmInterface(const QString& name);
    // "tableId-recordId": the card of the document.
    void openDocument(const QString& docRef, bool modal);
    void openDocumentById(int tableId, int recordId, bool modal);

    // ---- Window arrangement.
    QRect clientRect() const;
    void cascade();
    void tileHorizontal();
    void tileVertical();
    void tile(int columns, int rows);
    void updateMaximized();
    // Columns and rows of the horizontal tiling of n windows.
    static std::pair<int, int> tileGrid(int n);

    // ---- Settings.
    TSettingsStore& settings() { return *m_settings; }
    QVariant getValue(const QString& fi, const QString& fm, const QString& name, const QVariant& def = QVariant())
    {
        return m_settings->getValue(fi, fm, name, def);
    }
    void putValue(const QString& fi, const QString& fm, const QString& name, const QVariant& value)
    {
        m_settings->putValue(fi, fm, name, value);
    }
    void loadPosition(const QString& fi, QWidget* form, bool modal) { m_settings->loadPosition(fi, form, modal); }
    void savePosition(const QString& fi, QWidget* form) { m_settings->savePosition(fi, form); }
    void loadProperty(const QString& fi, QObject* component, const QString& propertyName, const QVariant& def,
                      bool scale = false)
    {
        m_settings->loadProperty(fi, component, propertyName, def, scale);
    }
    void saveProperties(QWidget* form) { m_settings->saveProperties(form); }
    void loadSettings(bool perServer) { m_settings->loadSettings(perServer); }
    // Stores the main window's (the owner's) position and properties first.
    void saveSettings();

    // ---- The print menu of lists and cards is made above the manager
    // (TPrintReports::of, on first use); the manager keeps it so that it lives
    // and dies with the manager's forms.
    QObject* printMenu() const { return m_printMenu.get(); }
    void setPrintMenu(std::unique_ptr<QObject> menu) { m_printMenu = std::move(menu); }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWidget* windowOf(QWidget* form) const;

    struct TShadedControl {
        QPointer<QWidget> control;
        QPalette::ColorRole role;
        QPalette palette;
    };
    struct TShadowForm {
        QPointer<QWidget> form;
        bool formShaded = false;
        QPalette formPalette;
        std::vector<TShadedControl> controls;
    };
    void dropShade(const QWidget* form);

    QPointer<QMdiArea> m_mdiArea;
    std::vector<TShadowForm> m_shades;
    // Compared without touching the area: the area may be half destroyed
    // when its viewport's last events arrive.
    QPointer<QObject> m_viewport;
    std::unique_ptr<TSettingsStore> m_settings;
    std::vector<QPointer<QWidget>> m_forms;
    TOpenRequest m_request;
    std::unique_ptr<QObject> m_printMenu;
};

} // namespace zx
