#include "trade/money/fmBankClientLoading.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/FormRights.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCardHelpers.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <type_traits>

namespace zx {

namespace {

constexpr int kTimeout = 30;

QString fieldText(const TDataSet& t, const QString& name)
{
    const TField* f = t.fieldByName(name);
    return f->isNull() ? QString() : f->asString();
}

qint64 fieldId(const TDataSet& t, const QString& name)
{
    const TField* f = t.fieldByName(name);
    return f->isNull() ? 0 : f->asLargeInt();
}

void setText(TDataSet& t, const char* name, const QString& value)
{
    t.fieldByName(QLatin1String(name))->setAsString(value);
}

void setId(TDataSet& t, const char* name, qint64 value)
{
    TField* f = t.fieldByName(QLatin1String(name));
    if (value > 0)
        f->setAsInteger(value);
    else
        f->clear();
}

// The status pictures, drawn here: a green tick for an order made, a blue
// sheet for one made before, a red cross for a section left undone and an
// amber mark for a payment that waits for the user.
QIcon statusPicture(int kind)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(46, 160, 67), QColor(52, 101, 164), QColor(204, 0, 0), QColor(230, 145, 0)};
    p.setPen(Qt::NoPen);
    p.setBrush(colours[kind]);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    QPen pen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case 0: {
        QPainterPath tick;
        tick.moveTo(9.5, 16.5);
        tick.lineTo(14, 21);
        tick.lineTo(22.5, 11.5);
        p.drawPath(tick);
        break;
    }
    case 1:
        p.drawLine(QPointF(10, 12.5), QPointF(22, 12.5));
        p.drawLine(QPointF(10, 19.5), QPointF(22, 19.5));
        break;
    case 2:
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
        break;
    case 3:
        p.drawLine(QPointF(16, 9), QPointF(16, 17.5));
        p.drawPoint(QPointF(16, 22.5));
        break;
    default:
        break;
    }
    return QIcon(pixmap);
}

// A sum as the statement writes it, for the messages.
QString sumText(double amount)
{
    return QString::number(amount, 'f', 2);
}

qint64 kopecks(double amount)
{
    return qRound64(amount * 100);
}

} // namespace

// The firms, clients and employees, the kinds' default cash flow types and
// the structures new records are appended to: read once per load, on first
// use.
struct TfmBankClientLoading::TRefSets {
    bool loaded = false;
    TBankParties firms;
    TBankParties clients;
    TBankParties employees;
    QHash<qint64, qint64> expenseFlow;
    QHash<qint64, qint64> incomeFlow;
    TJTable expense;
    TJTable income;
    qint64 rouble = -1;
    // The orders already given to a payment of this load: a second payment
    // with the same number and date is not the first one made before.
    QSet<qint64> claimedIncomes;
    QSet<qint64> claimedExpenses;
};

// What one section says, and what the load found for it.
struct TfmBankClientLoading::TSection {
    QString number;
    QDateTime date;
    QDateTime discarding;
    double amount = 0;
    QString purpose;
    QString payer;
    QString payerInn;
    QString payerKpp;
    QString payerAccount;
    QString payerBik;
    QString payerBank;
    QString payerCorr;
    QString receiver;
    QString receiverInn;
    QString receiverKpp;
    QString receiverAccount;
    QString receiverBik;
    QString receiverBank;
    QString receiverCorr;

    bool outgoing = false;
    bool salary = false;
    qint64 firmId = 0;
    qint64 accountId = 0;
    qint64 currencyId = 0;
    qint64 clientId = 0;
    qint64 clientAccountId = 0;
    qint64 employeeId = 0;
};

void TfmBankClientLoading::registerClass()
{
    TfmManager::registerFormClass(QString::fromLatin1(kFormClass), [] { return new TfmBankClientLoading; });
}

TfmBankClientLoading::TfmBankClientLoading(QWidget* parent) : TInternalForm(parent)
{
    setObjectName(QStringLiteral("fmBankClientLoading"));
    TfmManager* manager = TFmInterface::fmManager();
    m_fi = manager->requestedInterface();
    if (!m_fi)
        throw Error(QStringLiteral("Unknown TfmInterface."));
    m_modal = manager->request().requestModal;
    m_client = &TCardContext::requireConnection();
    setWindowTitle(m_fi->Caption);

    for (int i = 0; i < 4; ++i)
        pictures << statusPicture(i);
    buildTable();

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));

    pgText = new QWidget(pages);
    pgText->setObjectName(QStringLiteral("pgText"));
    btOpen = new QPushButton(QStringLiteral("Открыть"), pgText);
    btOpen->setObjectName(QStringLiteral("btOpen"));
    btOpen->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    btPaste = new QPushButton(QStringLiteral("Вставить"), pgText);
    btPaste->setObjectName(QStringLiteral("btPaste"));
    btPaste->setIcon(QIcon::fromTheme(QStringLiteral("edit-paste")));
    btRun = new QPushButton(QStringLiteral("Загрузить"), pgText);
    btRun->setObjectName(QStringLiteral("btRun"));
    btRun->setIcon(QIcon::fromTheme(QStringLiteral("go-next")));
    edText = new QPlainTextEdit(pgText);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setReadOnly(true);
    edText->setLineWrapMode(QPlainTextEdit::NoWrap);
    edText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* textButtons = new QHBoxLayout;
    textButtons->addWidget(btOpen);
    textButtons->addWidget(btPaste);
    textButtons->addWidget(btRun);
    textButtons->addStretch(1);
    auto* textLayout = new QVBoxLayout(pgText);
    textLayout->addLayout(textButtons);
    textLayout->addWidget(edText, 1);
    pages->addTab(pgText, QStringLiteral("Выписка банка"));

    pgResult = new QWidget(pages);
    pgResult->setObjectName(QStringLiteral("pgResult"));
    btClient = new QPushButton(QStringLiteral("Создать контрагента"), pgResult);
    btClient->setObjectName(QStringLiteral("btClient"));
    btClient->setEnabled(false);
    btEmployee = new QPushButton(QStringLiteral("Создать сотрудника"), pgResult);
    btEmployee->setObjectName(QStringLiteral("btEmployee"));
    btEmployee->setEnabled(false);
    btCreate = new QPushButton(QStringLiteral("Создать документ"), pgResult);
    btCreate->setObjectName(QStringLiteral("btCreate"));
    btCreate->setEnabled(false);
    btRun2 = new QPushButton(QStringLiteral("Загрузить"), pgResult);
    btRun2->setObjectName(QStringLiteral("btRun2"));
    btRun2->setIcon(QIcon::fromTheme(QStringLiteral("go-next")));
    buildGrid();
    auto* fragmentPanel = new QWidget(pgResult);
    lbFragment = new QLabel(QStringLiteral("Фрагмент выписки банка"), fragmentPanel);
    lbFragment->setObjectName(QStringLiteral("lbFragment"));
    edFragment = new QPlainTextEdit(fragmentPanel);
    edFragment->setObjectName(QStringLiteral("edFragment"));
    edFragment->setReadOnly(true);
    edFragment->setLineWrapMode(QPlainTextEdit::NoWrap);
    edFragment->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* fragmentLayout = new QVBoxLayout(fragmentPanel);
    fragmentLayout->setContentsMargins(0, 0, 0, 0);
    fragmentLayout->addWidget(lbFragment);
    fragmentLayout->addWidget(edFragment, 1);
    auto* splitter = new QSplitter(Qt::Horizontal, pgResult);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(grid);
    splitter->addWidget(fragmentPanel);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    auto* resultButtons = new QHBoxLayout;
    resultButtons->addWidget(btClient);
    resultButtons->addWidget(btEmployee);
    resultButtons->addWidget(btCreate);
    resultButtons->addWidget(btRun2);
    resultButtons->addStretch(1);
    auto* resultLayout = new QVBoxLayout(pgResult);
    resultLayout->addLayout(resultButtons);
    resultLayout->addWidget(splitter, 1);
    pages->addTab(pgResult, QStringLiteral("Результат загрузки"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);
    resize(1100, 600);

    connect(btOpen, &QPushButton::clicked, this, [this] { Guarded([this] { btOpenClick(); }); });
    connect(btPaste, &QPushButton::clicked, this, [this] { Guarded([this] { btPasteClick(); }); });
    connect(btRun, &QPushButton::clicked, this, [this] { Guarded([this] { btRunClick(); }); });
    connect(btRun2, &QPushButton::clicked, this, [this] { Guarded([this] { btRunClick(); }); });
    connect(btClient, &QPushButton::clicked, this, [this] { Guarded([this] { btClientClick(); }); });
    connect(btEmployee, &QPushButton::clicked, this, [this] { Guarded([this] { btEmployeeClick(); }); });
    connect(btCreate, &QPushButton::clicked, this, [this] { Guarded([this] { btCreateClick(); }); });
    connect(grid, &GridView::cellDoubleClicked, this, [this] { Guarded([this] { openCurrentDocument(); }); });
    grid->installEventFilter(this);

    m_fi->loadPosition(this, m_modal);
    pages->setCurrentWidget(pgText);
    m_fi->doFormCreate(nullptr, this);
    TranslateComponent(this);
    m_rights = std::make_unique<TFormRights>(m_fi, TRightsFormKind::Workspace, QString::fromLatin1(kFormClass),
                                             [this] { updateRights(); });
    m_rights->registerForm();
}

TfmBankClientLoading::~TfmBankClientLoading()
{
    if (m_rights)
        m_rights->unregisterForm();
    // The view goes before the table it shows.
    delete grid;
    grid = nullptr;
}

void TfmBankClientLoading::buildTable()
{
    const auto add = [this](const char* name, TFieldType kind, int size = 0) {
        table.addField(QLatin1String(name), kind, size);
    };
    add("id", TFieldType::Integer);
    add("status", TFieldType::Memo);
    add("bankDocNo", TFieldType::String, 30);
    add("bankDocDt", TFieldType::DateTime);
    add("bankAmount", TFieldType::Float);
    add("bankClient", TFieldType::String, 200);
    add("docNo", TFieldType::String, 20);
    add("docDt", TFieldType::DateTime);
    add("amount", TFieldType::Float);
    add("fragment", TFieldType::Memo);
    add("img", TFieldType::Integer);
    add("firm_id", TFieldType::Integer);
    add("client", TFieldType::String, 250);
    add("no_client", TFieldType::Integer);
    add("no_employee", TFieldType::Integer);
    add("bankClientINN", TFieldType::String, 12);
    add("bankClientKPP", TFieldType::String, 12);
    add("docBankIncome_id", TFieldType::Integer);
    add("docBankExpense_id", TFieldType::Integer);
    add("discardingDate", TFieldType::DateTime);
    for (const char* money : {"bankAmount", "amount"})
        table.fieldByName(QLatin1String(money))->setDisplayFormat(QStringLiteral("###,###,###.##"));
    table.fieldByName(QStringLiteral("bankDocDt"))->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    table.open();
    table.AfterScroll = [this](TDataSet&) { tableAfterScroll(); };
}

void TfmBankClientLoading::buildGrid()
{
    grid = new GridView(pgResult);
    grid->setObjectName(QStringLiteral("grid"));
    m_layout = std::make_unique<GridLayoutModel>();
    m_layout->name = QStringLiteral("grid");
    m_layout->showBands = true;
    m_layout->showFooter = true;
    m_layout->headerPanelRowCount = 2;
    const int operation = m_layout->addBand(QStringLiteral("Операция"));
    const int statement = m_layout->addBand(QStringLiteral("Выписка банка"));
    const int document = m_layout->addBand(QStringLiteral("Документ Зорвикса"));
    const auto column = [&](int band, const char* field, const char* caption, int width, int row = 0) {
        const int c = m_layout->addColumn(QStringLiteral("grid") + QLatin1String(field), band, width);
        m_layout->column(c).fieldName = QLatin1String(field);
        m_layout->column(c).caption = Translate(QString::fromUtf8(caption));
        // The header reads the field's label.
        table.fieldByName(QLatin1String(field))->setDisplayLabel(m_layout->column(c).caption);
        if (row > 0)
            m_layout->setRowIndex(c, row);
        return c;
    };
    const int img = column(operation, "img", "", 40);
    m_layout->column(img).sizable = false;
    m_layout->column(img).footerSummary = TSummaryType::Count;
    column(operation, "status", "Статус", 220);
    column(statement, "bankDocNo", "№", 60);
    const int date = column(statement, "bankDocDt", "Дата", 80);
    m_layout->setSort(date, TColumnSort::Ascending);
    const int bankAmount = column(statement, "bankAmount", "Сумма", 100);
    m_layout->column(bankAmount).footerSummary = TSummaryType::Sum;
    m_layout->column(bankAmount).footerFormat = QStringLiteral("###,###,###.##");
    column(statement, "bankClient", "Контрагент", 200, 1);
    column(document, "docNo", "№", 90);
    column(document, "docDt", "Дата", 120);
    const int amount = column(document, "amount", "Сумма", 100);
    m_layout->column(amount).footerSummary = TSummaryType::Sum;
    m_layout->column(amount).footerFormat = QStringLiteral("###,###,###.##");
    column(document, "client", "Контрагент / Сотрудник", 200, 1);
    for (int b = 0; b < m_layout->bandCount(); ++b)
        m_layout->band(b).caption = Translate(m_layout->band(b).caption);

    grid->setReadOnly(true);
    grid->setDataSet(&table);
    grid->setLayoutModel(m_layout.get());
    grid->setPictureColumn(QStringLiteral("img"), pictures);
    grid->setColumnsFitWidth(true);
    grid->setSortOnHeaderClick(true);
    grid->setRowLineCount(2);
    // A status is read whole: a waiting row's says what differs and what to do.
    grid->setRowAutoHeight(true);
    grid->setFooterVisible(true);
    grid->setFooterSummary(QStringLiteral("img"), skCount);
    grid->setFooterSummary(QStringLiteral("bankAmount"), skSum, QStringLiteral("###,###,###.##"));
    grid->setFooterSummary(QStringLiteral("amount"), skSum, QStringLiteral("###,###,###.##"));
    grid->setCellDrawHook([this](const QModelIndex& index, TGridCellDrawArgs& a) {
        const int row = grid->dataSetRow(index);
        const QString name = grid->columnName(a.column);
        if (row < 0 || row >= table.recordCount())
            return;
        const TBookmark record = table.recordAt(row);
        if (name == QLatin1String("bankAmount")) {
            a.font.setBold(true);
            return;
        }
        if (name == QLatin1String("bankClient") || name == QLatin1String("client")) {
            a.textColor = QColor(Qt::gray);
            return;
        }
        if (name != QLatin1String("amount") || a.text.isEmpty())
            return;
        const TField* amount = table.fieldByName(QStringLiteral("amount"));
        const TField* bank = table.fieldByName(QStringLiteral("bankAmount"));
        const bool bankNull = bank->isNullAt(record);
        const double differs = std::fabs(amount->floatAt(record) - (bankNull ? 0.0 : bank->floatAt(record)));
        if (amount->isNullAt(record) || bankNull || differs > 0.004)
            a.background = QColor(0xFF, 0xCC, 0xCC);
    });
    grid->applySort();
}

bool TfmBankClientLoading::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([this] { openCurrentDocument(); });
            return true;
        }
    }
    return TInternalForm::eventFilter(watched, event);
}

void TfmBankClientLoading::closeEvent(QCloseEvent* event)
{
    const TCloseAction action = m_fi ? m_fi->doFormClose(this, TCloseAction::Free) : TCloseAction::Free;
    if (action == TCloseAction::None) {
        event->ignore();
        return;
    }
    if (action == TCloseAction::Free) {
        if (m_fi)
            m_fi->formClosed(this);
        if (m_rights)
            m_rights->unregisterForm();
        if (!m_modal)
            deleteLater();
    }
    event->accept();
}

void TfmBankClientLoading::setStatementText(const QString& text)
{
    if (text.size() > kMaxBankStatementSize)
        RaiseErrorFmt(QStringLiteral("Текст выписки длиннее % МБ."), {int(kMaxBankStatementSize / (1024 * 1024))});
    // The memo shows the text; a NUL would end its line there, so it shows
    // as the replacement mark while the load reads the text as it came.
    QString shown = text;
    shown.replace(QChar(0), QChar(0xfffd));
    edText->setPlainText(shown);
    m_statement = text;
}

bool TfmBankClientLoading::openFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        RaiseErrorFmt(QStringLiteral("Не удалось открыть файл \"%\"."), {path});
    if (file.size() > kMaxBankStatementSize)
        RaiseErrorFmt(QStringLiteral("Файл выписки больше % МБ."), {int(kMaxBankStatementSize / (1024 * 1024))});
    setStatementText(DecodeBankStatement(file.read(kMaxBankStatementSize + 1)));
    return true;
}

void TfmBankClientLoading::btOpenClick()
{
    QString path;
    if (ChooseFile) {
        path = ChooseFile();
    } else {
        QFileDialog dialog(this, Translate(QStringLiteral("Открыть")));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setNameFilters({Translate(QStringLiteral("Текстовые файлы (*.txt)")),
                               Translate(QStringLiteral("Все файлы (*)"))});
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    }
    if (!path.isEmpty())
        openFile(path);
}

void TfmBankClientLoading::btPasteClick()
{
    setStatementText(QApplication::clipboard()->text());
}

void TfmBankClientLoading::btRunClick()
{
    // The whole text is read and checked before the first row: a statement
    // that would stop half way leaves nothing made.
    const TBankStatement statement(m_statement);
    const QString fault = statement.check();
    if (!fault.isEmpty()) {
        // The rows of an earlier load are not this statement's result.
        table.emptyTable();
        tableAfterScroll();
        grid->refreshFooters();
        pages->setCurrentWidget(pgText);
        throw Error(fault);
    }
    loadStatement(statement);
}

void TfmBankClientLoading::loadStatement(const TBankStatement& statement)
{
    table.emptyTable();
    pages->setCurrentWidget(pgResult);
    repaint();
    TCardWaitCursor wait;
    TRefSets sets;
    m_counter = 1;
    m_loading = true;
    try {
        for (const TStatementSection& section : statement.sections())
            loadSection(sets, statement, section);
    } catch (...) {
        m_loading = false;
        tableAfterScroll();
        throw;
    }
    m_loading = false;
    grid->applySort();
    table.first();
    tableAfterScroll();
    grid->refreshFooters();
}

void TfmBankClientLoading::finish(int status, const QString& text)
{
    table.fieldByName(QStringLiteral("status"))->setAsString(text);
    table.fieldByName(QStringLiteral("img"))->setAsInteger(status);
    table.post();
}

void TfmBankClientLoading::loadRefSets(TRefSets& sets)
{
    if (sets.loaded)
        return;
    const auto read = [this](TJTable& t, const QString& sql) {
        t.JClient = m_client;
        t.SQL = {sql};
        t.selectFromDB(kTimeout);
    };
    // Live records first: a record marked deleted never takes a payment
    // from its live twin.
    TJTable firms;
    read(firms, QStringLiteral("select id, name, fullName, inn, isDeleted from tbFirm order by isDeleted, id"));
    for (firms.first(); !firms.eof(); firms.next())
        sets.firms.add(fieldId(firms, QStringLiteral("id")), fieldText(firms, QStringLiteral("name")),
                       fieldText(firms, QStringLiteral("fullName")), fieldText(firms, QStringLiteral("inn")), false,
                       fieldId(firms, QStringLiteral("isDeleted")) != 0);
    // A folder of clients is no counterparty.
    TJTable clients;
    read(clients, QStringLiteral("select id, name, fullName, inn, isPhysicalPerson, isDeleted from tbClient "
                                 "where isFolder = 0 order by isDeleted, id"));
    for (clients.first(); !clients.eof(); clients.next())
        sets.clients.add(fieldId(clients, QStringLiteral("id")), fieldText(clients, QStringLiteral("name")),
                         fieldText(clients, QStringLiteral("fullName")), fieldText(clients, QStringLiteral("inn")),
                         fieldId(clients, QStringLiteral("isPhysicalPerson")) != 0,
                         fieldId(clients, QStringLiteral("isDeleted")) != 0);
    TJTable employees;
    read(employees, QStringLiteral("select id, name, isDeleted from tbEmployee order by isDeleted, id"));
    for (employees.first(); !employees.eof(); employees.next())
        sets.employees.add(fieldId(employees, QStringLiteral("id")), fieldText(employees, QStringLiteral("name")),
                           QString(), QString(), false, fieldId(employees, QStringLiteral("isDeleted")) != 0);
    TJTable kinds;
    read(kinds, QStringLiteral("select * from tbBankExpenseKind"));
    for (kinds.first(); !kinds.eof(); kinds.next())
        sets.expenseFlow.insert(fieldId(kinds, QStringLiteral("id")), fieldId(kinds, QStringLiteral("default_cashFlowType_id")));
    read(kinds, QStringLiteral("select * from tbBankIncomeKind"));
    for (kinds.first(); !kinds.eof(); kinds.next())
        sets.incomeFlow.insert(fieldId(kinds, QStringLiteral("id")), fieldId(kinds, QStringLiteral("default_cashFlowType_id")));
    read(sets.expense, QStringLiteral("select first 0 * from tbDocBankExpense"));
    sets.expense.TableName = QStringLiteral("tbDocBankExpense");
    read(sets.income, QStringLiteral("select first 0 * from tbDocBankIncome"));
    sets.income.TableName = QStringLiteral("tbDocBankIncome");
    sets.loaded = true;
}

TfmBankClientLoading::TSection TfmBankClientLoading::readSection(const TBankStatement& st,
                                                                 const TStatementSection& section)
{
    TSection s;
    const auto v = [&](const char16_t* key) { return st.value(section, QStringView(key)); };
    s.number = v(u"Номер");
    QDate date;
    if (TBankStatement::parseDate(v(u"Дата"), &date))
        s.date = QDateTime(date, QTime(0, 0));
    if (TBankStatement::parseDate(v(u"ДатаСписано"), &date))
        s.discarding = QDateTime(date, QTime(0, 0));
    TBankStatement::parseAmount(v(u"Сумма"), &s.amount);
    s.purpose = v(u"НазначениеПлатежа");
    s.payer = st.value(section, u"Плательщик", u"Плательщик1");
    s.payerInn = v(u"ПлательщикИНН");
    s.payerKpp = v(u"ПлательщикКПП");
    s.payerAccount = st.value(section, u"ПлательщикРасчСчет", u"ПлательщикСчет");
    s.payerBik = v(u"ПлательщикБИК");
    s.payerBank = v(u"ПлательщикБанк1");
    s.payerCorr = v(u"ПлательщикКорсчет");
    s.receiver = st.value(section, u"Получатель", u"Получатель1");
    s.receiverInn = v(u"ПолучательИНН");
    s.receiverKpp = v(u"ПолучательКПП");
    s.receiverAccount = st.value(section, u"ПолучательРасчСчет", u"ПолучательСчет");
    s.receiverBik = v(u"ПолучательБИК");
    s.receiverBank = v(u"ПолучательБанк1");
    s.receiverCorr = v(u"ПолучательКорсчет");
    return s;
}

void TfmBankClientLoading::loadSection(TRefSets& sets, const TBankStatement& st, const TStatementSection& section,
                                       bool force)
{
    TSection s = readSection(st, section);
    if (force) {
        // What the row showed of the order it resembled goes.
        table.edit();
        for (const char* name : {"docNo", "docDt", "amount", "client", "docBankIncome_id", "docBankExpense_id",
                                 "no_client", "no_employee"})
            table.fieldByName(QLatin1String(name))->clear();
    } else {
        table.append();
        table.fieldByName(QStringLiteral("id"))->setAsInteger(m_counter++);
    }
    setText(table, "fragment", st.fragment(section).toString());
    table.fieldByName(QStringLiteral("img"))->setAsInteger(imgNotCreated);
    setText(table, "bankDocNo", s.number);
    if (s.date.isValid())
        table.fieldByName(QStringLiteral("bankDocDt"))->setAsDateTime(s.date);
    if (s.discarding.isValid())
        table.fieldByName(QStringLiteral("discardingDate"))->setAsDateTime(s.discarding);
    table.fieldByName(QStringLiteral("bankAmount"))->setAsFloat(s.amount);
    try {
        if (s.payer.isEmpty())
            return finish(imgNotCreated, Translate(QStringLiteral("Не найдено наименование плательщика.")));
        if (s.receiver.isEmpty())
            return finish(imgNotCreated, Translate(QStringLiteral("Не найдено наименование получателя.")));

        loadRefSets(sets);
        const TFirmMatch match = FindStatementFirm(sets.firms, s.payer, s.payerInn, s.receiver, s.receiverInn);
        if (!match.firm)
            return finish(imgNotCreated, TranslateFmt(QStringLiteral("Не найдена ни одна из организаций \"%\", \"%\"."),
                                                      {s.payer, s.receiver}));
        s.firmId = match.firm->id;
        s.outgoing = match.outgoing;
        table.fieldByName(QStringLiteral("firm_id"))->setAsInteger(s.firmId);
        setText(table, "bankClient", s.outgoing ? s.receiver : s.payer);
        setText(table, "bankClientINN", s.outgoing ? s.receiverInn : s.payerInn);
        setText(table, "bankClientKPP", s.outgoing ? s.receiverKpp : s.payerKpp);
        if (s.outgoing)
            table.fieldByName(QStringLiteral("bankAmount"))->setAsFloat(-s.amount);

        const QString firmAccount = s.outgoing ? s.payerAccount : s.receiverAccount;
        TJTable account;
        account.JClient = m_client;
        account.SQL = {QStringLiteral("select first 1 id, currency_id from tbBankAccount where firm_id = ? "
                                      "and accountNumber = ?")};
        account.addParam(TJValue(s.firmId));
        account.addParam(TJValue(firmAccount));
        account.selectFromDB(kTimeout);
        if (account.isEmpty())
            return finish(imgNotCreated, TranslateFmt(QStringLiteral("Не найден счёт \"%\" организации \"%\"."),
                                                      {firmAccount, s.outgoing ? s.payer : s.receiver}));
        s.accountId = fieldId(account, QStringLiteral("id"));
        s.currencyId = fieldId(account, QStringLiteral("currency_id"));

        if (!force && matchDocument(sets, st, section, s))
            return;

        s.salary = s.outgoing && IsSalaryPayment(s.purpose);
        if (s.salary) {
            const TBankParty* employee = sets.employees.byPlainName(s.receiver);
            if (!employee) {
                table.fieldByName(QStringLiteral("no_employee"))->setAsInteger(1);
                return finish(imgNotCreated, TranslateFmt(QStringLiteral("Не найден сотрудник \"%\"."), {s.receiver}));
            }
            s.employeeId = employee->id;
        } else {
            const QString name = s.outgoing ? s.receiver : s.payer;
            const TBankParty* client =
                FindStatementClient(sets.clients, name, s.outgoing ? s.receiverInn : s.payerInn);
            if (!client) {
                table.fieldByName(QStringLiteral("no_client"))->setAsInteger(1);
                return finish(imgNotCreated, TranslateFmt(QStringLiteral("Не найден контрагент \"%\"."), {name}));
            }
            s.clientId = client->id;
            if (s.outgoing)
                s.clientAccountId = findOrCreateClientAccount(s.receiverAccount, s.clientId, s.receiverBik,
                                                              s.receiverBank, s.receiverCorr);
            else
                s.clientAccountId = findOrCreateClientAccount(s.payerAccount, s.clientId, s.payerBik, s.payerBank,
                                                              s.payerCorr);
        }

        const qint64 id = createDocument(sets, s);
        (s.outgoing ? sets.claimedExpenses : sets.claimedIncomes).insert(id);
        table.fieldByName(s.outgoing ? QStringLiteral("docBankExpense_id") : QStringLiteral("docBankIncome_id"))
            ->setAsInteger(id);
        findDocument(!s.outgoing, id);
        finish(imgCreated, Translate(QStringLiteral("Документ создан")));
    } catch (const Error& e) {
        // The load ends here; the row says why, and keeps the order when
        // one was made before the failure.
        if (table.isEditing())
            finish(imgNotCreated, e.message());
        throw;
    }
}

bool TfmBankClientLoading::matchDocument(TRefSets& sets, const TBankStatement& st, const TStatementSection& section,
                                         const TSection& s)
{
    const bool incoming = !s.outgoing;
    TJTable docs;
    docs.JClient = m_client;
    docs.SQL = {QStringLiteral("select Main.id, Main.docNo, Main.docDt, Main.amount, Main.client_id, C.name as clientName, "
                               "C.fullName as clientFullName, C.inn as clientInn, C.isPhysicalPerson")
                + (incoming ? QStringLiteral(" from tbDocBankIncome Main "
                                             "left join tbClient C on C.id = Main.client_id "
                                             "left join tbBankAccount BA on BA.id = Main.from_bankAccount_id ")
                            : QStringLiteral(", Main.employee_id, E.name as employeeName from tbDocBankExpense Main "
                                             "left join tbClient C on C.id = Main.client_id "
                                             "left join tbEmployee E on E.id = Main.employee_id "
                                             "left join tbBankAccount BA on BA.id = Main.bankAccount_id "))
                + QStringLiteral("where Main.firm_id = ? and Main.bankDocNo = ? and Main.bankDocDt = ? "
                                 "and (BA.accountNumber is null or BA.accountNumber = ?) order by Main.id")};
    docs.addParam(TJValue(s.firmId));
    docs.addParam(TJValue(s.number));
    docs.addParam(TJValue::fromDateTime(s.date));
    docs.addParam(TJValue(s.payerAccount));
    docs.selectFromDB(kTimeout);

    struct TFound {
        qint64 id = 0;
        QString docNo;
        QDateTime docDt;
        double amount = 0;
        qint64 clientId = 0;
        QString clientName;
        TBankParties client;
        qint64 employeeId = 0;
        QString employeeName;
    };
    std::vector<TFound> found;
    QSet<qint64>& claimed = incoming ? sets.claimedIncomes : sets.claimedExpenses;
    for (docs.first(); !docs.eof(); docs.next()) {
        TFound f;
        f.id = fieldId(docs, QStringLiteral("id"));
        if (claimed.contains(f.id))
            continue;
        f.docNo = fieldText(docs, QStringLiteral("docNo"));
        if (const TField* dt = docs.fieldByName(QStringLiteral("docDt")); !dt->isNull())
            f.docDt = dt->asDateTime();
        f.amount = docs.fieldByName(QStringLiteral("amount"))->asFloat();
        f.clientId = fieldId(docs, QStringLiteral("client_id"));
        f.clientName = fieldText(docs, QStringLiteral("clientName"));
        if (f.clientId > 0)
            f.client.add(f.clientId, f.clientName, fieldText(docs, QStringLiteral("clientFullName")),
                         fieldText(docs, QStringLiteral("clientInn")),
                         fieldId(docs, QStringLiteral("isPhysicalPerson")) != 0, false);
        if (!incoming) {
            f.employeeId = fieldId(docs, QStringLiteral("employee_id"));
            f.employeeName = fieldText(docs, QStringLiteral("employeeName"));
        }
        found.push_back(std::move(f));
    }
    if (found.empty())
        return false;

    // The counterparty agrees when the load would find the order's own
    // client (or employee) for the payment, by the same rules.
    const auto salary = [](const TSection& t) { return t.outgoing && IsSalaryPayment(t.purpose); };
    const auto counterparty = [](const TSection& t) { return t.outgoing ? t.receiver : t.payer; };
    const auto sameAmount = [](const TFound& f, const TSection& t) { return kopecks(f.amount) == kopecks(t.amount); };
    const auto sameParty = [&](const TFound& f, const TSection& t) {
        if (salary(t))
            return f.employeeId > 0 && f.employeeName.trimmed().compare(t.receiver.trimmed(), Qt::CaseInsensitive) == 0;
        return f.clientId > 0
               && FindStatementClient(f.client, counterparty(t), t.outgoing ? t.receiverInn : t.payerInn) != nullptr;
    };
    // An order that is another payment's of this statement, whole, is that
    // payment's and no partial match of this one, whichever comes first.
    const auto anotherPayments = [&](const TFound& f) {
        for (const TStatementSection& other : st.sections()) {
            if (&other == &section || st.value(other, u"Номер") != s.number)
                continue;
            TSection t = readSection(st, other);
            t.outgoing = s.outgoing;
            if (t.date == s.date && sameAmount(f, t) && sameParty(f, t))
                return true;
        }
        return false;
    };

    // Of the orders that differ, the one nearest the payment is shown.
    // The row shows the order as the query found it: no second request.
    const auto show = [&](const TFound& f) {
        setText(table, "docNo", f.docNo);
        if (f.docDt.isValid())
            table.fieldByName(QStringLiteral("docDt"))->setAsDateTime(f.docDt);
        table.fieldByName(QStringLiteral("amount"))->setAsFloat(incoming ? f.amount : -f.amount);
        setText(table, "client", f.clientName.isEmpty() ? f.employeeName : f.clientName);
        table.fieldByName(incoming ? QStringLiteral("docBankIncome_id") : QStringLiteral("docBankExpense_id"))
            ->setAsInteger(f.id);
    };
    const TFound* partial = nullptr;
    int nearest = -1;
    for (const TFound& f : found) {
        const int agrees = int(sameAmount(f, s)) + int(sameParty(f, s));
        if (agrees == 2) {
            claimed.insert(f.id);
            show(f);
            finish(imgExisted, Translate(QStringLiteral("Документ был создан ранее")));
            return true;
        }
        if (agrees > nearest && !anotherPayments(f)) {
            partial = &f;
            nearest = agrees;
        }
    }
    if (!partial)
        return false;
    // Numbering starts again and two payments may share a number and a
    // date: the user tells a second payment from an order since changed.
    QStringList differs;
    if (!sameAmount(*partial, s))
        differs << TranslateFmt(QStringLiteral("сумма в выписке %, в документе %"),
                                {sumText(s.amount), sumText(partial->amount)});
    if (!sameParty(*partial, s)) {
        const QString own = salary(s) ? partial->employeeName : partial->clientName;
        differs << TranslateFmt(QStringLiteral("контрагент в выписке \"%\", в документе \"%\""),
                                {counterparty(s), own.isEmpty() ? QStringLiteral("—") : own});
    }
    show(*partial);
    finish(imgWaiting,
           TranslateFmt(QStringLiteral("Ждёт решения: %. У документа № % от % тот же номер и та же дата платежа; "
                                       "если это другой платёж, создайте его кнопкой \"Создать документ\"."),
                        {differs.join(QStringLiteral("; ")), partial->docNo,
                         partial->docDt.date().toString(QStringLiteral("dd.MM.yyyy"))}));
    return true;
}

bool TfmBankClientLoading::findDocument(bool incoming, qint64 id)
{
    TJTable doc;
    doc.JClient = m_client;
    QString sql = incoming
        ? QStringLiteral("select first 1 Main.id, Main.docNo, Main.docDt, Main.amount, Main.client_id, "
                         "C.name as client from tbDocBankIncome Main "
                         "left join tbClient C on C.id = Main.client_id "
                         "left join tbBankAccount BA on BA.id = Main.from_bankAccount_id where ")
        : QStringLiteral("select first 1 Main.id, Main.docNo, Main.docDt, Main.amount, Main.client_id, "
                         "coalesce(C.name, E.name) as client from tbDocBankExpense Main "
                         "left join tbClient C on C.id = Main.client_id "
                         "left join tbEmployee E on E.id = Main.employee_id "
                         "left join tbBankAccount BA on BA.id = Main.bankAccount_id where ");
    sql += QStringLiteral("Main.id = ?");
    doc.addParam(TJValue(id));
    doc.SQL = {sql};
    doc.selectFromDB(kTimeout);
    if (doc.isEmpty())
        return false;
    const qint64 docId = fieldId(doc, QStringLiteral("id"));
    const double amount = doc.fieldByName(QStringLiteral("amount"))->asFloat();
    setText(table, "docNo", fieldText(doc, QStringLiteral("docNo")));
    if (const TField* dt = doc.fieldByName(QStringLiteral("docDt")); !dt->isNull())
        table.fieldByName(QStringLiteral("docDt"))->setAsDateTime(dt->asDateTime());
    table.fieldByName(QStringLiteral("amount"))->setAsFloat(incoming ? amount : -amount);
    setText(table, "client", fieldText(doc, QStringLiteral("client")));
    table.fieldByName(incoming ? QStringLiteral("docBankIncome_id") : QStringLiteral("docBankExpense_id"))
        ->setAsInteger(docId);
    return true;
}

qint64 TfmBankClientLoading::findOrCreateClientAccount(const QString& number, qint64 clientId, const QString& bik,
                                                       const QString& bankName, const QString& corrAccount)
{
    // A payment without the counterparty's account number goes without it.
    if (number.isEmpty())
        return 0;
    TJTable accounts;
    accounts.JClient = m_client;
    accounts.TableName = QStringLiteral("tbBankAccount");
    accounts.SQL = {QStringLiteral("select * from tbBankAccount where client_id = ? and accountNumber = ?")};
    accounts.addParam(TJValue(clientId));
    accounts.addParam(TJValue(number));
    accounts.selectFromDB(kTimeout);
    if (!accounts.isEmpty())
        return fieldId(accounts, QStringLiteral("id"));

    const qint64 bank = findOrCreateBank(bik, bankName, corrAccount);
    TJTable rouble;
    rouble.JClient = m_client;
    rouble.SQL = {QStringLiteral("select first 1 id from tbCurrency where code = '643'")};
    rouble.selectFromDB(kTimeout);
    accounts.append();
    accounts.fieldByName(QStringLiteral("isDeleted"))->setAsInteger(0);
    setText(accounts, "name", number);
    setText(accounts, "accountNumber", number);
    setId(accounts, "client_id", clientId);
    setId(accounts, "bank_id", bank);
    setId(accounts, "currency_id", rouble.isEmpty() ? 0 : fieldId(rouble, QStringLiteral("id")));
    accounts.PostedFields = {QStringLiteral("isDeleted"), QStringLiteral("name"), QStringLiteral("accountNumber"),
                             QStringLiteral("client_id"), QStringLiteral("bank_id"), QStringLiteral("currency_id")};
    const qint64 id = accounts.applyToDB();
    accounts.post();
    return id;
}

qint64 TfmBankClientLoading::findOrCreateBank(const QString& bik, const QString& name, const QString& corrAccount)
{
    // Without a BIK there is nothing to know the bank by.
    if (bik.isEmpty())
        return 0;
    TJTable banks;
    banks.JClient = m_client;
    banks.TableName = QStringLiteral("tbBank");
    banks.SQL = {QStringLiteral("select * from tbBank where bik = ?")};
    banks.addParam(TJValue(bik));
    banks.selectFromDB(kTimeout);
    if (!banks.isEmpty())
        return fieldId(banks, QStringLiteral("id"));
    banks.append();
    banks.fieldByName(QStringLiteral("isDeleted"))->setAsInteger(0);
    banks.fieldByName(QStringLiteral("isFolder"))->setAsInteger(0);
    setText(banks, "name", name.isEmpty() ? bik : name);
    setText(banks, "corrAccount", corrAccount);
    setText(banks, "bik", bik);
    banks.PostedFields = {QStringLiteral("isDeleted"), QStringLiteral("isFolder"), QStringLiteral("name"),
                          QStringLiteral("corrAccount"), QStringLiteral("bik")};
    const qint64 id = banks.applyToDB();
    banks.post();
    return id;
}

qint64 TfmBankClientLoading::createDocument(TRefSets& sets, const TSection& s)
{
    TJTable& doc = s.outgoing ? sets.expense : sets.income;
    doc.resetChanges();
    doc.append();
    QStringList posted;
    const auto set = [&](const char* name, const auto& value) {
        TField* f = doc.fieldByName(QLatin1String(name));
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, QString>)
            f->setAsString(value);
        else if constexpr (std::is_same_v<V, QDateTime>)
            f->setAsDateTime(value);
        else if constexpr (std::is_same_v<V, double>)
            f->setAsFloat(value);
        else if (value > 0)
            f->setAsInteger(value);
        else
            f->clear();
        posted << QLatin1String(name);
    };
    set("isActual", qint64(1));
    if (s.outgoing) {
        // A payment the bank has not dated its debit of goes by its own date.
        set("docDt", s.discarding.isValid() ? s.discarding : s.date);
        set("paymentDestination", s.purpose);
        const qint64 kind = s.salary ? 5 : 2;
        set("bankExpenseKind_id", kind);
        set("cashFlowType_id", sets.expenseFlow.value(kind));
        set("firm_id", s.firmId);
        set("bankAccount_id", s.accountId);
        set("client_id", s.clientId);
        set("to_bankAccount_id", s.clientAccountId);
        set("employee_id", s.employeeId);
    } else {
        set("docDt", s.date);
        set("paymentDestination", s.purpose);
        set("bankIncomeKind_id", qint64(1));
        set("cashFlowType_id", sets.incomeFlow.value(1));
        set("firm_id", s.firmId);
        set("bankAccount_id", s.accountId);
        set("client_id", s.clientId);
        set("from_bankAccount_id", s.clientAccountId);
    }
    set("currency_id", s.currencyId);
    set("currencyRate", 1.0);
    set("amount", s.amount);
    set("contract_currency_id", s.currencyId);
    set("contract_currencyRate", 1.0);
    set("contract_amount", s.amount);
    set("bankDocNo", s.number);
    set("bankDocDt", s.date);
    doc.PostedFields = posted;
    const qint64 id = doc.applyToDB();
    doc.post();
    doc.resetChanges();
    return id;
}

void TfmBankClientLoading::tableAfterScroll()
{
    if (m_loading)
        return;
    const bool row = table.active() && !table.isEmpty();
    btClient->setEnabled(row && fieldId(table, QStringLiteral("no_client")) == 1);
    btEmployee->setEnabled(row && fieldId(table, QStringLiteral("no_employee")) == 1);
    btCreate->setEnabled(row && fieldId(table, QStringLiteral("img")) == imgWaiting);
    showFragment();
}

void TfmBankClientLoading::showFragment()
{
    const bool row = table.active() && !table.isEmpty();
    edFragment->setPlainText(row ? fieldText(table, QStringLiteral("fragment")) : QString());
}

void TfmBankClientLoading::btClientClick()
{
    TFmInterface* card = TfmManager::findFmInterface(QStringLiteral("fiClientCard"));
    if (!card || table.isEmpty())
        return;
    const QString name = fieldText(table, QStringLiteral("bankClient"));
    card->open({QStringLiteral("name"), name, QStringLiteral("fullName"), name, QStringLiteral("inn"),
                fieldText(table, QStringLiteral("bankClientINN")), QStringLiteral("kpp"),
                fieldText(table, QStringLiteral("bankClientKPP"))},
               QString(), false);
}

void TfmBankClientLoading::btCreateClick()
{
    if (!table.active() || table.isEmpty() || fieldId(table, QStringLiteral("img")) != imgWaiting)
        return;
    // The row keeps its section's lines: they are the payment read again.
    const TBankStatement fragment(fieldText(table, QStringLiteral("fragment")));
    if (fragment.sections().size() != 1)
        return;
    TCardWaitCursor wait;
    TRefSets sets;
    m_loading = true;
    try {
        loadSection(sets, fragment, fragment.sections().front(), true);
    } catch (...) {
        m_loading = false;
        tableAfterScroll();
        throw;
    }
    m_loading = false;
    tableAfterScroll();
    grid->refreshFooters();
}

void TfmBankClientLoading::btEmployeeClick()
{
    TFmInterface* card = TfmManager::findFmInterface(QStringLiteral("fiEmployeeCard"));
    if (!card || table.isEmpty())
        return;
    card->open({QStringLiteral("name"), fieldText(table, QStringLiteral("bankClient"))}, QString(), false);
}

bool TfmBankClientLoading::openCurrentDocument()
{
    if (!table.active() || table.isEmpty())
        return false;
    const qint64 income = fieldId(table, QStringLiteral("docBankIncome_id"));
    const qint64 expense = fieldId(table, QStringLiteral("docBankExpense_id"));
    const char* fiName = income >= 1 ? "fiDocBankIncomeCard" : expense > 0 ? "fiDocBankExpenseCard" : nullptr;
    if (!fiName)
        return false;
    TFmInterface* card = TfmManager::findFmInterface(QLatin1String(fiName));
    if (!card)
        return false;
    card->open({}, QString::number(income >= 1 ? income : expense), false);
    return true;
}

} // namespace zx
