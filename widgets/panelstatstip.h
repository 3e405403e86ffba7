#pragma once
// PanelStatsTip: the tooltip of a status-bar panel that shows the line statistics of a link as they
// are when the tip is shown (they change with every exchange), after the panel's own text: why the
// port failed, or which file was written. The statistics are the caller's text (the main window's
// lineStatsTip of the link, so that they read alike everywhere). UI thread; the panel owns the object.
#include <QObject>
#include <QString>

#include <functional>

#include "texts/langtables.h"

class QWidget;

class PanelStatsTip : public QObject {
  public:
    // `statistics`: the statistics in the language given, asked each time the tip shows.
    using Statistics = std::function<QString(const LangTables *texts)>;
    PanelStatsTip(QWidget *panel, Statistics statistics);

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
    Statistics statistics_;
    QString lead_;
    const LangTables *texts_ = nullptr;
};
