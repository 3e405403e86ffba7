/*
 * Builds the About dialog and the label that serves as its link. LinkLabel turns enter and leave
 * events into a hover look and a left click into its clicked signal; it opens nothing itself.
 * TFmAbout creates its widgets in the initialiser list, fills in the version and notice, lays
 * everything out and finally connects the link to the browser and the button to the dialog's end.
 */
#include "shell/fmabout.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/globals.h"
#include "core/version.h"
#include "shell/pictures.h"
#include "widgets/dialogparts.h"
#include "widgets/fixedcolours.h"

namespace {
// The maker's name, in Chinese whatever the language.
const QString kMakerNameZh = QStringLiteral("维尔莫拉驱动工具有限公司");
}  // namespace

// The address is both the shown text and the stored url_, so a later setText would change what is
// read but not what is opened.
LinkLabel::LinkLabel(const QString &url, QWidget *parent) : QLabel(url, parent), url_(url) {
    setCursor(Qt::PointingHandCursor);
    setHot(false);
}

// Sets font and palette afresh for the state asked for, so repeated calls with the same value do
// no harm.
void LinkLabel::setHot(bool hot) {
    QFont f = font();
    f.setUnderline(hot);
    setFont(f);
    if (!hot) {
        setPalette(QPalette());  // back to the inherited window-text colour
        return;
    }
    // Blue, as a link is; on a dark window background a light blue, which reads there.
    QPalette p = palette();
    // Only WindowText is altered while hot, so the Window colour tested here is still that of the
    // surroundings. White as the readable text means a dark background.
    const bool darkBackground = readableTextOn(p.color(QPalette::Window)) == QColor(Qt::white);
    p.setColor(QPalette::WindowText, darkBackground ? QColor(0x8A, 0xB4, 0xF8) : QColor(Qt::blue));
    setPalette(p);
}

void LinkLabel::enterEvent(QEnterEvent *event) {
    QLabel::enterEvent(event);
    setHot(true);
}

void LinkLabel::leaveEvent(QEvent *event) {
    QLabel::leaveEvent(event);
    setHot(false);
}

// Qt sends the release to the widget where the button went down, even if the pointer has left it
// since. The rect() test therefore lets the user call off a click by dragging away before letting
// go.
void LinkLabel::mouseReleaseEvent(QMouseEvent *event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

TFmAbout::TFmAbout(const QString &homePage, QWidget *parent)
    : QDialog(parent),
      imgLogo(new SvgPicture(pictures::kLogo, QSize(72, 72), this)),
      lblConst1(new QLabel(this)),
      lblProgramVersion(new QLabel(this)),
      lblConst2(new QLabel(this)),
      lblConst3(new QLabel(kMakerNameZh, this)),
      lblConst5(new QLabel(QStringLiteral("Home Page:"), this)),
      lblConst6(new LinkLabel(homePage, this)),
      btnOk(new QPushButton(QStringLiteral("&Ok"), this)) {
    setObjectName(QStringLiteral("FmAbout"));
    setWindowTitle(QStringLiteral("Velmora - About"));
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    lblConst1->setObjectName(QStringLiteral("lblConst1"));
    lblProgramVersion->setObjectName(QStringLiteral("lblProgramVersion"));
    lblConst2->setObjectName(QStringLiteral("lblConst2"));
    lblConst3->setObjectName(QStringLiteral("lblConst3"));
    lblConst5->setObjectName(QStringLiteral("lblConst5"));
    lblConst6->setObjectName(QStringLiteral("lblConst6"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // The casts give the braced list one element type, which the loop needs because lblConst6 is a
    // LinkLabel. lblConst5 and btnOk carry ordinary wording and are left out.
    for (QWidget *w : {static_cast<QWidget *>(lblConst1), static_cast<QWidget *>(lblProgramVersion),
                       static_cast<QWidget *>(lblConst2), static_cast<QWidget *>(lblConst3),
                       static_cast<QWidget *>(lblConst6)})
        markAsDataText(w);

    // FormCreate: the version label and the notice.
    lblConst1->setText(PRODUCT_NAME + QStringLiteral("  Version: ") + VER_STR1 + QLatin1Char(' ') + VER_STR2);
    QFont big = lblConst1->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    big.setBold(true);
    lblConst1->setFont(big);
    lblProgramVersion->setText(QStringLiteral("(program %1)").arg(programVersion()));
    // A palette role instead of a fixed colour, so the fainter text follows light and dark
    // palettes.
    lblProgramVersion->setForegroundRole(QPalette::PlaceholderText);
    lblConst2->setText(NOTICE_STR);
    lblConst2->setWordWrap(true);

    auto *text = new QVBoxLayout;
    text->setSpacing(6);
    auto *version = new QHBoxLayout;
    version->setSpacing(10);
    version->addWidget(lblConst1);
    // The stretch gives spare width to this label, which keeps it right beside lblConst1.
    version->addWidget(lblProgramVersion, 1);
    text->addLayout(version);
    text->addWidget(lblConst2);
    text->addWidget(lblConst3);
    auto *link = new QHBoxLayout;
    link->addWidget(lblConst5);
    link->addWidget(lblConst6, 1);
    text->addLayout(link);

    auto *top = new QHBoxLayout;
    top->setSpacing(18);
    top->addWidget(imgLogo, 0, Qt::AlignTop);
    top->addLayout(text, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk->setMinimumWidth(88);
    btnOk->setDefault(true);
    buttons->addWidget(btnOk);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 20, 20, 14);
    lay->setSpacing(16);
    lay->addLayout(top);
    lay->addLayout(buttons);
    setMinimumWidth(520);

    // done() hides the dialog and makes kMrOk the result of exec().
    connect(btnOk, &QPushButton::clicked, this, [this] { done(kMrOk); });
    // lblConst6Click: the result of opening the page is not looked at.
    connect(lblConst6, &LinkLabel::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl(lblConst6->url())); });
}
