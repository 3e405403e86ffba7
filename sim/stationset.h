#pragma once
// The stations a simulated drive answers, as its command line names them: "1,5-7,255".
#include <QString>

#include <optional>
#include <vector>

namespace sim {

// Numbers and ranges "a-b" separated by commas, each station 1 to 255 (0 is the broadcast, which
// every drive takes and none answers); sorted, without repeats. nullopt with `error` set when the
// list is empty or an item is no station or range.
std::optional<std::vector<int>> parseStationList(const QString &text, QString *error);

}  // namespace sim
