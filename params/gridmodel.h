#pragma once
// A read-only table model whose cells come from functions, for the string grids of the Parameters
// Manage window: the rules object answers every cell, so a 700-row grid is filled in one reset
// instead of one item per cell. The title row is the horizontal header (translatable through
// setHeaderData). Thread: user-interface thread.
#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

class GridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    struct Source {
        std::function<int()> rows;                                  // rows below the title row
        std::function<QString(int row, int col)> text;              // row 0 is the first row below the title
        std::function<QVariant(int row, int col, int role)> style;  // background, foreground...
    };

    GridModel(const QStringList &titles, Source source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override;

    // Shows the source again: a reset when its lines were rebuilt (version changed), otherwise a
    // repaint of every cell, which keeps the scroll position and the selection.
    void refresh(quint64 version);

  private:
    QStringList titles_;
    Source source_;
    quint64 version_ = ~quint64(0);
};
