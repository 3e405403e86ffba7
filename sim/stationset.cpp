/*
 * Expands a comma-separated list item by item, with station() checking both ends of a range; the
 * first bad item discards the whole result.
 */
#include "sim/stationset.h"

#include <QStringList>

#include <algorithm>

namespace sim {

namespace {

std::optional<int> station(const QString &text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < 1 || v > 255) return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::vector<int>> parseStationList(const QString &text, QString *error) {
    std::vector<int> out;
    // Empty parts are kept, so "1,,2" or an empty text yields an item that station() refuses.
    const QStringList items = text.split(u',');
    for (const QString &item : items) {
        const QStringList ends = item.split(u'-');
        // "7" becomes the range 7 to 7, while "1-2-3" has three parts and leaves both ends empty.
        const std::optional<int> first = ends.size() <= 2 ? station(ends.first()) : std::nullopt;
        const std::optional<int> last = ends.size() == 2 ? station(ends.last()) : first;
        if (!first || !last || *last < *first) {
            if (error)
                *error = QStringLiteral(
                             "bad station list '%1': give stations 1 to 255 and ranges a-b, "
                             "separated by commas (e.g. 1,5-7,255)")
                             .arg(text);
            return std::nullopt;
        }
        for (int s = *first; s <= *last; ++s) out.push_back(s);
    }
    // unique() drops only adjacent repeats, so sorting comes first: "6,5-7" gives 5,6,6,7, then
    // 5,6,7.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace sim
