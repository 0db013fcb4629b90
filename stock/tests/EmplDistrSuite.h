#pragma once

// The issues to operators and the returns from them over the suite's
// zx-server, with warehouses and operators of a test's own and the options
// dialog of the server's forecast answered as its user would.

#include "stock/operators/fmOperatorGoodsDialog.h"
#include "stock/tests/WarehouseSuite.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace zx::test {

class EmplDistrSuite : public WarehouseSuite {
protected:
    void employee(int id)
    {
        exec(QStringLiteral("insert into tbEmployee (id, name) values (%1, 'Оператор %1')").arg(id));
    }

    // The next options dialog is answered by answer (which presses OK or
    // Cancel itself).
    void answerGoodsOptions(std::function<void(TfmOperatorGoodsDialog&)> answer)
    {
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(20);
        QTimer* t = timer.get();
        QObject::connect(t, &QTimer::timeout, [this, t, answer] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<TfmOperatorGoodsDialog*>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                t->stop();
                ++goodsOptionsShown;
                answer(*dialog);
                return;
            }
        });
        timer->start();
        m_optionTimers.push_back(timer);
    }
    void answerGoodsOptionsOk()
    {
        answerGoodsOptions([](TfmOperatorGoodsDialog& d) { d.btOk->click(); });
    }

    int goodsOptionsShown = 0;

private:
    std::vector<std::shared_ptr<QTimer>> m_optionTimers;
};

} // namespace zx::test
