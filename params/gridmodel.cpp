/*
 * Serves a flat table to Qt views without storing any cell: data() passes each request to the
 * functions in source_, and only the column titles are kept here. When the source changes, its
 * owner has to call refresh(), as nothing else tells the views to ask again.
 */
#include "params/gridmodel.h"

GridModel::GridModel(const QStringList &titles, Source source, QObject *parent)
    : QAbstractTableModel(parent), titles_(titles), source_(std::move(source)) {}

// Cells have no children, so a valid parent has no rows; columnCount() follows the same rule.
int GridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : source_.rows();
}

int GridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(titles_.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return source_.text(index.row(), index.column());
    // `style` may be left empty, whereas `rows` and `text` are called unchecked and must be set.
    return source_.style ? source_.style(index.row(), index.column(), role) : QVariant();
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles_.size())
        return titles_.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool GridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) {
    if (orientation != Qt::Horizontal || role != Qt::EditRole || section < 0 || section >= titles_.size())
        return false;
    titles_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

// A changed number of rows needs a new version, because dataChanged cannot announce added or
// removed rows. The start value of version_ makes the first call a reset for any ordinary version
// number.
void GridModel::refresh(quint64 version) {
    if (version != version_) {
        version_ = version;
        beginResetModel();
        endResetModel();
    } else if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}
