#pragma once
// PanelStatsTip: the tooltip of a status-bar panel that shows the line statistics of a link as they
// are when the tip is shown (they change with every exchange), after the panel's own text: why the
// port failed, or which file was written. The statistics read as on the main window's port panel
// (lineStatsTip). UI thread; the panel owns the object.
#include <QObject>
#include <QString>

#include <functional>

#include "core/langtables.h"
#include "core/linestats.h"

class QWidget;

class PanelStatsTip : public QObject {
  public:
    // `counts`: where the statistics come from (LinkChannel::lineStats), asked each time the tip shows.
    PanelStatsTip(QWidget *panel, std::function<LineStats::Counts()> counts);

    // What the tip says first (empty: the statistics alone); the panel's tooltip is made at once.
    void setLead(const QString &text);
    const QString &lead() const { return lead_; }
    // The language of the statistics (English when null); the caller keeps it alive.
    void setTexts(const LangTables *texts) { texts_ = texts; }
    // The lead, then the statistics as they are now.
    QString tip() const;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QWidget *panel_;
    std::function<LineStats::Counts()> counts_;
    QString lead_;
    const LangTables *texts_ = nullptr;
};
