// libFuzzer entry for the parameter-file reader: any bytes are parsed as a parameter file from
// memory. The reader must refuse what does not fit without reading past its storage, and what it
// accepts must be a consistent table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "params/parafile_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const ParaFileRead r = readParaFileBytes(bytes);
    if (r.status != ParaFileRead::Status::Ok) return 0;
    const ParaTable &t = r.table;
    // Invariants of a loaded table.
    if (t.GpsNum > kMaxGroups || t.rowCount() > kMaxParaRows || t.rowCount() != t.expectedRows())
        std::abort();
    if (t.groupTitles.size() != t.GpsNum) std::abort();
    if (t.GpsNum > 0 && t.GpDespRowIdx[0] != 1) std::abort();
    for (int g = 0; g < t.GpsNum; ++g)
        for (int f = 0; f < t.groupRows(g); ++f) {
            const int row = t.rowOf(g, f);
            if (row < 0 || parsePrNo(t.ParaArray[size_t(row)].PR_NO) != std::make_pair(g, f)) std::abort();
        }
    (void)fileInfoLabels(t, 1);
    return 0;
}
