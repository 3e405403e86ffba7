#pragma once
// The spin box of the parameter link's station: 1 to 247, or 255 for whichever drive is connected.
// The stations between are stepped over and not taken when typed.
#include <QSpinBox>

class StationSpinBox : public QSpinBox {
    Q_OBJECT
  public:
    explicit StationSpinBox(QWidget *parent = nullptr);
    void stepBy(int steps) override;

  protected:
    QValidator::State validate(QString &input, int &pos) const override;
};
