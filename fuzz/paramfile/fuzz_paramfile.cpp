// libFuzzer entry for the parameter-file reader: any bytes are parsed as a parameter file from
// memory. The reader must refuse what does not fit without reading past its storage; what it
// accepts must be a consistent table, and writing that table and reading it again must give the
// same rows. The template is read once from VELMORA_TEMPLATE (environment) or the source tree.
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "params/parafile_reader.h"
#include "params/parafile_writer.h"

#ifndef VELMORA_SOURCE_DIR
#define VELMORA_SOURCE_DIR "."
#endif

namespace {

const QByteArray &templateBytes() {
    static const QByteArray bytes = [] {
        QString path = qEnvironmentVariable("VELMORA_TEMPLATE");
        if (path.isEmpty()) path = QStringLiteral(VELMORA_SOURCE_DIR "/template/template.xml");
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    return bytes;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const ParaFileRead r = readParaFileBytes(bytes);
    if (r.status != ParaFileRead::Status::Ok) return 0;
    const ParaTable &t = r.table;
    // Invariants of a loaded table.
    check(t.GpsNum <= kMaxGroups && t.rowCount() <= kMaxParaRows && t.rowCount() == t.expectedRows());
    check(t.groupTitles.size() == t.GpsNum);
    check(t.GpsNum == 0 || t.GpDespRowIdx[0] == 1);
    for (int g = 0; g < t.GpsNum; ++g)
        for (int f = 0; f < t.groupRows(g); ++f) {
            const int row = t.rowOf(g, f);
            check(row >= 0 && parsePrNo(t.ParaArray[size_t(row)].PR_NO) == std::make_pair(g, f));
        }
    (void)fileInfoLabels(t, 1);

    // Round trip through the writer.
    if (templateBytes().isEmpty()) return 0;
    QString error;
    const std::optional<QByteArray> written = buildParaFile(t, templateBytes(), &error);
    check(written.has_value());
    const ParaFileRead again = readParaFileBytes(*written);
    check(again.status == ParaFileRead::Status::Ok);
    check(again.table.ParaArray == t.ParaArray && again.table.GpsNum == t.GpsNum &&
          again.table.GpDespRowIdx == t.GpDespRowIdx && again.table.DriveType == t.DriveType &&
          again.table.DriveModel == t.DriveModel);
    // Counts beyond the group count are stored but not written: they play no part.
    for (int g = 0; g < t.GpsNum; ++g) check(again.table.FuncNum[size_t(g)] == t.FuncNum[size_t(g)]);
    return 0;
}
