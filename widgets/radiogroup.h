#pragma once
// RadioGroup: a titled box of exclusive radio items addressed by index, -1 when none is chosen.
#include <QButtonGroup>
#include <QGroupBox>
#include <QList>
#include <QStringList>

class QRadioButton;
class QVBoxLayout;

class RadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex NOTIFY itemIndexChanged)
  public:
    explicit RadioGroup(const QString &title, const QStringList &items = {}, QWidget *parent = nullptr);

    QStringList items() const;
    void setItems(const QStringList &items);
    int count() const { return int(buttons_.size()); }
    QString itemText(int j) const;
    // The radio button of item j (for the dialog's Tab order); null outside 0..count-1.
    QRadioButton *button(int j) const { return j >= 0 && j < buttons_.size() ? buttons_.at(j) : nullptr; }
    void setItemText(int j, const QString &text);

    int itemIndex() const { return group_.checkedId(); }
    void setItemIndex(int index);

  signals:
    void itemIndexChanged(int index);

  private:
    QButtonGroup group_;
    QVBoxLayout *layout_;
    QList<QRadioButton *> buttons_;
};
