#pragma once

class QCheckBox;
class QGroupBox;
class QWidget;

namespace zx {

// The parts of a machine's settings that a template or a visit passes on,
// as both dialogs that choose them show them ("Загружаемые параметры"):
// products, ingredients and recipes ticked, prices and the token price not.
QGroupBox* createVmStgPartsGroup(QWidget* parent, QCheckBox*& nomenclature, QCheckBox*& filler, QCheckBox*& receipt,
                                 QCheckBox*& price, QCheckBox*& tokenPrice);

} // namespace zx
