// Fuzz entry for the scope's .dat loader: any byte string is either refused with a reason or decoded
// into a recording whose counts match the file, and which encodes and decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scope/datfile.h"
#include "scope/samplestore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<DatRecording> rec = decodeDat(bytes, &error);
    if (!rec) {
        if (error.isEmpty()) std::abort();
        return 0;
    }
    if (rec->interval == 0) std::abort();
    const DatEncoded enc = encodeDat(*rec);
    if (enc.truncated) std::abort();  // a decoded file never holds more than 65,535 words per block
    const std::optional<DatRecording> again = decodeDat(enc.bytes, &error);
    if (!again || again->ch != rec->ch || again->status != rec->status || again->interval != rec->interval)
        std::abort();
    // What the window and the cursors do with a loaded file must stay in bounds.
    SampleStore store;
    store.setRecording(*rec);
    for (int s = 0; s <= kStatusSeries; ++s) (void)store.visiblePoints(s, -1000, 1e7, 64);
    (void)store.zoomAllExtent();
    return 0;
}
