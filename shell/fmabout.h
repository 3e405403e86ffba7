#pragma once
// About dialog: version, maker's notice and name, and the maker's home page as a link.
#include <QDialog>
#include <QLabel>

class QPushButton;
class SvgPicture;

// A label that opens its address when clicked; blue and underlined while the mouse is over it.
class LinkLabel : public QLabel {
    Q_OBJECT
  public:
    explicit LinkLabel(const QString &url, QWidget *parent = nullptr);
    const QString &url() const { return url_; }

  signals:
    void clicked();

  protected:
    void enterEvent(QEnterEvent *event) override;  // lblConst6MouseEnter
    void leaveEvent(QEvent *event) override;       // lblConst6MouseLeave
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    void setHot(bool hot);
    QString url_;
};

class TFmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit TFmAbout(const QString &homePage, QWidget *parent = nullptr);

    SvgPicture *imgLogo;
    QLabel *lblConst1;  // version
    QLabel *lblProgramVersion;  // the program's own version (core/version.h), beside lblConst1
    QLabel *lblConst2;  // maker's notice
    QLabel *lblConst3;  // maker's name in Chinese
    QLabel *lblConst5;  // "Home Page:"
    LinkLabel *lblConst6;
    QPushButton *btnOk;
};
