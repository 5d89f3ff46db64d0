#pragma once
// A drop-down list whose list opens tall enough for all of its entries, up to the height of the window it
// sits in, below the box (or above it where there is more room) and never past the window's edges. Where
// the entries outnumber the window, the list shows as many whole entries as fit and scrolls.

#include <QComboBox>

namespace torvel::kit {

class DropDown : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;

    void showPopup() override;
};

}  // namespace torvel::kit
