#pragma once
// The program's own drawn pictures (SVG resources) as widgets and icons.
#include <QIcon>
#include <QString>
#include <QWidget>

class QSvgRenderer;

namespace pictures {
inline const QString kLogo = QStringLiteral(":/pictures/logo.svg");
inline const QString kCmdSequence = QStringLiteral(":/pictures/cmdsequence.svg");
inline const QString kCmdSingle = QStringLiteral(":/pictures/cmdsingle.svg");
inline const QString kScope = QStringLiteral(":/pictures/scope.svg");
inline const QString kParaMag = QStringLiteral(":/pictures/paramag.svg");

// An icon rendered from an SVG resource at `size` pixels (and twice that for high-DPI screens).
QIcon svgIcon(const QString &resource, int size);
}  // namespace pictures

// A fixed-size picture drawn from an SVG resource.
class SvgPicture : public QWidget {
    Q_OBJECT
  public:
    SvgPicture(const QString &resource, QSize size, QWidget *parent = nullptr);
    ~SvgPicture() override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QSvgRenderer *renderer_;
};
