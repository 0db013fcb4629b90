/*
 * Builds a synthetic report from a fixed head of 12 lines, ten lines per product and a fixed tail
 * of 4, so 2,000 products give 20,016 lines and equal counts give identical bytes.
 */
#include "bench/DtsBenchReport.h"

#include "core/text/CodePage.h"

#include <QString>

namespace zx {

QByteArray MakeBenchDtsReport(int products)
{
    QString r = QStringLiteral("DXS*RST0000001*VA*V0/6*1\r\nST*001*0001\r\nID1*ZXA000001*Bench*0*Hall**1\r\n"
                               "ID4*2*643*RUB\r\nVA1*421350*610*41000*58\r\nCA2*351200*512*38000*51\r\n"
                               "CA3*360000*210000*40000*110000*2960000*1710000*320000*930000\r\n"
                               "CA11*1000*40*12*28*310*95*215\r\nCA14*5000*6*6*48*48\r\nCA15*163000*0\r\n"
                               "CA17*00*1000*85\r\nCA17*01*500*40\r\n");
    static const int lists[] = {1, 2, 10};
    for (int p = 0; p < products; ++p) {
        for (int l : lists)
            r += QStringLiteral("LA1*%1*%2*%3*%4*%5\r\n").arg(l).arg(p + 1).arg(5000 + p).arg(p % 17).arg(p * 3);
        // Each arg fills every place with its number, so PA7 repeats the values of PA1 and PA2: p
        // = 2 gives 3, 5002, 14, 140000, 10 and 100000.
        r += QStringLiteral("PA1*%1*%2*Товар %1*10*8*150*0\r\nPA2*%3*%4*%5*%6\r\nPA3*1*0*4*0\r\nPA4*0*0*9*0\r\n"
                            "PA7*%1*CA*0*%2*%3*%4*%5*%6\r\n")
                 .arg(p + 1)
                 .arg(5000 + p)
                 .arg(p * 7)
                 .arg(p * 70000)
                 .arg(p * 5)
                 .arg(p * 50000);
        r += QStringLiteral("EA1*EJJ*260301*1200\r\nMA5*SLOT%1*%2*ON\r\n").arg(p).arg(p % 9);
    }
    r += QStringLiteral("EA3*17*260307*0905*TERM01\r\nG85*A1B2\r\nSE*20000*0001\r\nDXE*1*1\r\n");
    // The product names are Cyrillic, and the audit benchmark decodes these bytes with fromCp1251.
    return toCp1251(r);
}

} // namespace zx
