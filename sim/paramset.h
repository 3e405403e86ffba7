#pragma once
// The simulated drive's parameter table: the built-in set from a UTF-8 TSV file (see
// data/drive_params.tsv), or any set given as a parameter file of the program's own format (the
// example files), so that tests can serve drives of every shape the tool must handle.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

#include "link/registers.h"
#include "params/parafile_reader.h"

class ParaTable;

namespace sim {

// Identification registers the drive answers besides its parameters.
struct Identification {
    quint16 driveTypeWord = 0x320F;  // 0x2504: drive-type byte high, model byte low
    // 0x241E/0x241F; unset: the motor model's build words.
    std::optional<quint16> build1;
    std::optional<quint16> build2;
};

// One parameter as the drive holds it. Numbers are raw 16-bit register values.
struct Param {
    int group = 0;
    int index = 0;
    QString key;  // role name the simulator looks parameters up by; may be empty
    quint16 value = 0;
    quint16 defaultValue = 0;
    quint16 min = 0;
    quint16 max = 0;
    quint16 attr = 0;  // bit 3 read-only, bit 7 signed, bits 8-9 decimals, bit 15 hidden
    QString description;
    QString unit;
    QByteArray descriptionBytes;  // GBK, at most kDescriptionBytes
    QByteArray unitBytes;         // GBK, at most kUnitBytes

    quint16 address() const { return quint16(group * 256 + index); }
    bool isSigned() const { return attr & reg::attr::SIGNED; }
    bool isReadOnly() const { return attr & reg::attr::READ_ONLY; }
    // True when raw lies in min..max, compared as signed numbers for a signed parameter.
    bool accepts(quint16 raw) const;
};

// Table of all parameters, group after group, each group's indexes 0..highest without gaps.
class ParamSet {
  public:
    static constexpr int kDescriptionBytes = reg::desc::DESCRIPTION_BYTES;
    static constexpr int kUnitBytes = reg::desc::UNIT_BYTES;
    static constexpr int kMaxGroups = 21;
    static constexpr int kMaxParams = 700;
    static constexpr int kMapGroup = reg::MAP_GROUP;
    static constexpr int kMapCount = reg::MAP_COUNT;
    // A parameter file is read with the program's own limit (a TSV set of 700 rows is about 100 KiB).
    static constexpr qint64 kMaxFileBytes = kMaxParaFileBytes;
    static constexpr const char *kBuiltInPath = ":/velmora_sim/drive_params.tsv";

    // Parses TSV text; on failure returns nullopt and a message naming the line.
    static std::optional<ParamSet> fromTsv(const QByteArray &utf8, QString *error = nullptr);
    // The set a parameter table describes: its rows (value texts scaled back to raw words by their
    // decimals, attribute from PR_ATT2, texts encoded to GBK) and its identification (type and model
    // bytes, the two sub-versions as build words). Any group layout the table holds is taken, with
    // or without the monitor map; a zero character in a text is served as a zero byte. Nullopt with
    // a message naming the parameter when a text does not fit the descriptor.
    static std::optional<ParamSet> fromTable(const ParaTable &table, QString *error = nullptr);
    // A parameter file (XML, as the program saves it, read as the program reads it) or a TSV file,
    // told apart by their content: the first character after a byte-order mark, in UTF-8 or UTF-16, is
    // '<' for a parameter file; a TSV set's first line holds tabs. An empty file is refused as such.
    // Only a regular file of at most kMaxFileBytes is read (or a resource path starting with ':').
    static std::optional<ParamSet> fromFile(const QString &path, QString *error = nullptr);
    static std::optional<ParamSet> builtIn(QString *error = nullptr);

    int groupCount() const { return int(highest_.size()); }
    int highestIndex(int group) const { return highest_.at(size_t(group)); }
    int size() const { return int(params_.size()); }

    Param *find(quint16 address);
    const Param *find(quint16 address) const;
    Param *byKey(const QString &key);
    const Param *byKey(const QString &key) const;
    // Value of the parameter with this key as a signed or unsigned number, or fallback if absent.
    int number(const QString &key, int fallback) const;
    // The same in display units (decimals of the attribute applied).
    double scaled(const QString &key, double fallback) const;

    const std::vector<Param> &params() const { return params_; }
    const Identification &identification() const { return ident_; }
    void setIdentification(const Identification &ident) { ident_ = ident; }

    // The monitor map exists when group 13 holds the map-edit switch and the nine map registers.
    bool hasMap() const;
    // Address of map register k (0..8), the last nine parameters of the map group.
    quint16 mapAddress(int k) const;
    bool isMapRegister(quint16 address) const;

    // Sets every parameter whose key starts with prefix (fault records) to value.
    void setByKeyPrefix(const QString &prefix, quint16 value);
    // Every writable parameter back to its default.
    void resetToDefaults();

  private:
    // Appends p, which must be the next parameter of the last group or index 0 of the next group.
    bool append(Param p, int line, QString *error);

    std::vector<Param> params_;
    std::vector<int> highest_;     // per group
    std::vector<int> groupStart_;  // per group: position of its index 0 in params_
    QHash<QString, int> keyIndex_;
    Identification ident_;
};

}  // namespace sim
