// The .seq reader and the row checks that follow loading: any file content must load into rows that
// either pass the check with a well-formed frame or fail it with one of the known codes.
#include "link/modbus.h"
#include "fuzz/fuzzinput.h"
#include "tools/sequence_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const QString path = fuzzScratchPath("input.seq");
    writeFuzzInput(path, data, size);

    cmdseq::SeqRows rows;
    const FileResult read = cmdseq::loadSeqFile(path, rows);
    if (!read) {
        for (const cmdseq::SeqRow &r : rows) FUZZ_CHECK(!r.chosen);  // a refused file changes nothing
        return 0;
    }
    SequenceState seq;
    int failedRow = -1;
    const UBYTE code = cmdseq::AllCmdVrf(rows, seq, &failedRow);
    FUZZ_CHECK(code <= cmdseq::kCmdBroadcastRead || code == cmdseq::kNoneChosen);
    if (code == cmdseq::kCmdOk) {
        for (int i = 0; i < CMD_NUMS; ++i) {
            const cmdseq::SeqRow &r = rows[size_t(i)];
            if (!r.chosen) continue;
            const auto &frame = seq.TxCmdAry[size_t(i)];
            const UWORD crc = CrcCalc(5, frame.data());
            FUZZ_CHECK(frame[6] == UBYTE(crc & 0xFF) && frame[7] == UBYTE(crc >> 8));
            const int delay = cmdseq::rowDelayMs(r);
            FUZZ_CHECK(delay >= cmdseq::kMinDelayMs && delay <= cmdseq::kMaxDelayMs);
        }
    } else if (code != cmdseq::kNoneChosen) {
        FUZZ_CHECK(failedRow >= 0 && failedRow < CMD_NUMS && rows[size_t(failedRow)].chosen);
    }
    return 0;
}
