#include "tasks/PersonalAccountReports.h"

#include "core/text/Translate.h"
#include "framework/base/AmountInWords.h"

#include <QLocale>

namespace zx {

namespace {

constexpr double kLeft = 15;
constexpr double kRight = 195;
constexpr double kWidth = kRight - kLeft;

QString money(const QString& text)
{
    const std::optional<double> v = AccountNumber(text);
    if (!v)
        return {};
    QString s = QLocale::c().toString(*v, 'f', 2);
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

double number(const QString& text)
{
    return AccountNumber(text).value_or(0);
}

QString dateShown(const QString& text)
{
    const QDate d = AccountDate(text);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// A page being filled from the top down.
class TPageWriter {
public:
    explicit TPageWriter(TPreparedReport& report) : m_report(report) { newPage(); }

    void newPage()
    {
        m_report.pages.emplace_back();
        m_y = 15;
    }
    double y() const { return m_y; }
    void skip(double mm) { m_y += mm; }

    void text(double x, double width, double height, const QString& text, double size = 9, bool bold = false,
              TReportAlign align = TReportAlign::Left, bool frame = false)
    {
        TPreparedText t;
        t.rect = QRectF(x, m_y, width, height);
        t.text = text;
        t.font.size = size;
        t.font.bold = bold;
        t.align = align;
        t.frame = frame;
        m_report.pages.back().items.push_back(t);
    }
    void line(const QString& s, double height = 5, double size = 9, bool bold = false,
              TReportAlign align = TReportAlign::Left)
    {
        text(kLeft, kWidth, height, s, size, bold, align);
        m_y += height;
    }
    // A row of framed cells; widths in millimetres from the left margin.
    void row(const std::vector<std::pair<double, QString>>& cells, bool bold = false, double height = 6)
    {
        if (m_y + height > 280)
            newPage();
        double x = kLeft;
        for (const auto& [w, s] : cells) {
            text(x, w, height, s, 8, bold, x == kLeft ? TReportAlign::Left : TReportAlign::Center, true);
            x += w;
        }
        m_y += height;
    }

private:
    TPreparedReport& m_report;
    double m_y = 15;
};

QString providerText()
{
    const TProviderRequisites& p = ProviderRequisites();
    return p.firm + QStringLiteral(", ИНН ") + p.inn + QStringLiteral(", КПП ") + p.kpp + QStringLiteral(", ")
           + p.address + QStringLiteral(", тел.: ") + p.phone;
}

} // namespace

const TProviderRequisites& ProviderRequisites()
{
    static const TProviderRequisites p{
        QStringLiteral("ООО \"Зорвикс Облако\""),
        QStringLiteral("7704512345"),
        QStringLiteral("770401001"),
        QStringLiteral("119034, г. Москва, Пречистенский пер., д. 14, стр. 1"),
        QStringLiteral("+7 (495) 150-00-47"),
        QStringLiteral("ПАО \"Сбербанк\", г. Москва"),
        QStringLiteral("044525225"),
        QStringLiteral("40702810938000014701"),
        QStringLiteral("30101810400000000225"),
        QStringLiteral("Кравцов А.Н."),
    };
    return p;
}

TActDetails ParseActDetails(const QString& xml)
{
    const TAccountDocument d = TAccountDocument::parse(xml);
    TActDetails out;
    for (const TAccountFields& r : d.rows(QStringLiteral("vms"))) {
        TActVm vm;
        vm.model = FieldText(r, QStringLiteral("vm_model"));
        vm.serialNumber = FieldText(r, QStringLiteral("vm_serialNumber"));
        vm.auditCount = FieldText(r, QStringLiteral("audit_cnt"));
        vm.serviceDocCount = FieldText(r, QStringLiteral("docVmService_cnt"));
        const QString checks = FieldText(r, QStringLiteral("check_cnt"));
        if (AccountNumber(checks).value_or(0) > 0)
            vm.checkCount = checks;
        if (FieldText(r, QStringLiteral("isMicromarket")).trimmed() == QLatin1String("1"))
            out.micromarkets.push_back(vm);
        else
            out.vms.push_back(vm);
    }
    for (const TAccountFields& r : d.rows(QStringLiteral("sms")))
        out.sms.push_back({FieldText(r, QStringLiteral("phone")), FieldText(r, QStringLiteral("sms_cnt")),
                           FieldText(r, QStringLiteral("parts_count")), FieldText(r, QStringLiteral("amount"))});
    return out;
}

QString ActSignatureCaption(const TAccountFields& act)
{
    return FieldText(act, QStringLiteral("pa_isLegalPerson")).trimmed() == QLatin1String("0")
               ? Translate(QStringLiteral("подпись"))
               : Translate(QStringLiteral("должность"));
}

QString ActDirectorName(const TAccountFields& act)
{
    if (FieldText(act, QStringLiteral("pa_isLegalPerson")).trimmed() == QLatin1String("0"))
        return {};
    return ShortPersonName(FieldText(act, QStringLiteral("pa_dirFIO")));
}

TPreparedReport InvoiceReport(const TAccountFields& invoice)
{
    TPreparedReport report;
    TPageWriter w(report);
    const TProviderRequisites& p = ProviderRequisites();
    const QString amount = money(FieldText(invoice, QStringLiteral("amount")));
    w.line(QStringLiteral("Банк получателя: ") + p.bank + QStringLiteral(", БИК ") + p.bik
           + QStringLiteral(", к/с ") + p.correspondentAccount);
    w.line(QStringLiteral("Получатель: ") + p.firm + QStringLiteral(", ИНН ") + p.inn + QStringLiteral(", КПП ")
           + p.kpp + QStringLiteral(", р/с ") + p.account);
    w.skip(4);
    w.line(QStringLiteral("Счёт на оплату № %1 от %2")
               .arg(FieldText(invoice, QStringLiteral("docNo")),
                    dateShown(FieldText(invoice, QStringLiteral("docDate")))),
           9, 14, true);
    w.skip(2);
    w.line(QStringLiteral("Поставщик: ") + providerText(), 10);
    w.line(QStringLiteral("Грузоотправитель: ") + providerText(), 10);
    w.line(QStringLiteral("Покупатель: ") + CustomerText(invoice), 10);
    w.line(QStringLiteral("Грузополучатель: ") + CustomerText(invoice), 10);
    w.skip(3);
    w.row({{10, QStringLiteral("№")},
           {90, QStringLiteral("Наименование")},
           {20, QStringLiteral("Кол-во")},
           {15, QStringLiteral("Ед.")},
           {22.5, QStringLiteral("Цена")},
           {22.5, QStringLiteral("Сумма")}},
          true);
    w.row({{10, QStringLiteral("1")},
           {90, QStringLiteral("Пополнение лицевого счёта для использования Сервиса Зорвикс")},
           {20, QStringLiteral("1")},
           {15, QStringLiteral("шт")},
           {22.5, amount},
           {22.5, amount}});
    w.skip(2);
    w.text(kLeft, kWidth, 5, QStringLiteral("Итого: ") + amount, 9, true, TReportAlign::Right);
    w.skip(5);
    w.text(kLeft, kWidth, 5, QStringLiteral("Без НДС"), 9, true, TReportAlign::Right);
    w.skip(5);
    w.text(kLeft, kWidth, 5, QStringLiteral("Всего к оплате: ") + amount, 9, true, TReportAlign::Right);
    w.skip(7);
    w.line(QStringLiteral("Всего наименований 1, на сумму %1 руб.").arg(amount));
    w.line(MoneyInWordsRu(number(FieldText(invoice, QStringLiteral("amount")))), 5, 9, true);
    w.skip(12);
    w.line(QStringLiteral("Руководитель ____________________ ") + p.director
           + QStringLiteral("        Бухгалтер ____________________ ") + p.director);
    return report;
}

TPreparedReport ActReport(const TAccountFields& act, const TActDetails& details)
{
    TPreparedReport report;
    TPageWriter w(report);
    const TProviderRequisites& p = ProviderRequisites();
    const double amount = number(FieldText(act, QStringLiteral("amount")));
    const double sms = number(FieldText(act, QStringLiteral("sms_amount")));
    const double reduction = number(FieldText(act, QStringLiteral("reduction")));
    const auto m = [](double v) { return QLocale::c().toString(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); };
    const QString period = ActPeriod(FieldText(act, QStringLiteral("period_month")),
                                     FieldText(act, QStringLiteral("period_year")));
    w.line(QStringLiteral("Акт № %1 от %2")
               .arg(FieldText(act, QStringLiteral("docNo")), dateShown(FieldText(act, QStringLiteral("docDate")))),
           9, 14, true);
    w.skip(2);
    w.line(QStringLiteral("Исполнитель: ") + providerText(), 10);
    w.line(QStringLiteral("Заказчик: ") + CustomerText(act), 10);
    w.skip(3);
    w.row({{10, QStringLiteral("№")}, {125, QStringLiteral("Наименование работ, услуг")},
           {45, QStringLiteral("Сумма, р.")}},
          true);
    w.row({{10, QStringLiteral("1")},
           {125, QStringLiteral("Использование Сервиса Зорвикс за ") + period.toLower()},
           {45, m(amount + sms)}});
    w.skip(2);
    w.text(kLeft, kWidth, 5, QStringLiteral("Итого: ") + m(amount + sms), 9, true, TReportAlign::Right);
    w.skip(5);
    w.text(kLeft, kWidth, 5, QStringLiteral("Скидка: ") + m(reduction), 9, true, TReportAlign::Right);
    w.skip(5);
    w.text(kLeft, kWidth, 5, QStringLiteral("Всего: ") + m(amount + sms - reduction) + QStringLiteral(", без НДС"),
           9, true, TReportAlign::Right);
    w.skip(7);
    w.line(MoneyInWordsRu(amount + sms - reduction), 5, 9, true);
    w.line(QStringLiteral("Вышеперечисленные услуги выполнены полностью и в срок. Заказчик претензий по объему, "
                          "качеству и срокам оказания услуг не имеет."),
           10);
    w.skip(10);
    const bool legal = FieldText(act, QStringLiteral("pa_isLegalPerson")).trimmed() != QLatin1String("0");
    w.text(kLeft, 85, 5, QStringLiteral("Исполнитель: Генеральный директор"));
    w.text(105, 90, 5, QStringLiteral("Заказчик: ")
                           + (legal ? FieldText(act, QStringLiteral("pa_dirAppointment")).trimmed() : QString()));
    w.skip(8);
    w.text(kLeft, 85, 5, QStringLiteral("____________________ ") + p.director);
    w.text(105, 90, 5, QStringLiteral("____________________ ") + ActDirectorName(act));
    w.skip(5);
    w.text(105, 90, 4, ActSignatureCaption(act), 7, false, TReportAlign::Center);

    const auto vmPage = [&](const QString& title, const std::vector<TActVm>& rows) {
        w.newPage();
        w.line(title, 8, 12, true);
        w.row({{10, QStringLiteral("№")},
               {60, QStringLiteral("Модель")},
               {40, QStringLiteral("Заводской номер")},
               {25, QStringLiteral("Аудитов")},
               {25, QStringLiteral("Обслуживаний")},
               {20, QStringLiteral("Чеков")}},
              true);
        int n = 0;
        for (const TActVm& v : rows)
            w.row({{10, QString::number(++n)},
                   {60, v.model},
                   {40, v.serialNumber},
                   {25, v.auditCount},
                   {25, v.serviceDocCount},
                   {20, v.checkCount}});
    };
    vmPage(QStringLiteral("Торговые автоматы за ") + period.toLower(), details.vms);
    w.newPage();
    w.line(QStringLiteral("SMS-сообщения за ") + period.toLower(), 8, 12, true);
    w.row({{10, QStringLiteral("№")},
           {60, QStringLiteral("Получатель")},
           {35, QStringLiteral("Сообщений")},
           {35, QStringLiteral("Частей")},
           {40, QStringLiteral("Сумма, р.")}},
          true);
    int n = 0;
    for (const TActSms& s : details.sms)
        w.row({{10, QString::number(++n)}, {60, s.phone}, {35, s.smsCount}, {35, s.partsCount}, {40, money(s.amount)}});
    vmPage(QStringLiteral("Микромаркеты за ") + period.toLower(), details.micromarkets);
    return report;
}

} // namespace zx
