// Scope window: Connect, Run, Stop, the latest values and lamps of the samples, and the files (Save,
// Load, CSV and PNG export, recovery of an interrupted run).
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListView>
#include <QPainter>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

#include "link/linktexts.h"
#include "scope/acquisition.h"
#include "scope/cursors.h"
#include "scope/datfile.h"
#include "scope/datparts.h"
#include "scope/fmscope.h"
#include "scope/recorder.h"
#include "scope/scopechart.h"
#include "scope/scopetexts.h"
#include "widgets/fixedcolours.h"
#include "widgets/panelstatstip.h"

namespace {
// The system colour for inactive caption text: the chart background while a file is viewed.
const QColor kFileViewBackground(0xD4, 0xD0, 0xC8);
}  // namespace

void TfmScope::wireAcquisition() {
    connect(acq_.get(), &ScopeAcquisition::connected, this, &TfmScope::onConnected);
    connect(acq_.get(), &ScopeAcquisition::connectRefused, this,
            [this](const QString &why) { connectEnded(text(ScopeTx::ScopeConnectStopped), why); });
    connect(acq_.get(), &ScopeAcquisition::connectTimedOut, this, [this](const QString &why) {
        connectEnded(text(ScopeTx::ScopeNoAnswer).arg(acq_->portDescription()), why);
    });
    connect(acq_.get(), &ScopeAcquisition::connectFailed, this,
            [this](const QString &why) { connectEnded(text(ScopeTx::ScopePortGone), why); });
    connect(acq_.get(), &ScopeAcquisition::runPhaseStarted, this, &TfmScope::onRunPhaseStarted);
    // Samples come up to 100 a second; the chart is redrawn at most once a screen frame, with all the
    // samples that came in it.
    connect(
        acq_.get(), &ScopeAcquisition::sampleAdded, this,
        [this] {
            if (!frameTimer_.isActive()) frameTimer_.start(frameIntervalMs());
        },
        Qt::QueuedConnection);
    connect(acq_.get(), &ScopeAcquisition::runStopped, this, &TfmScope::onRunStopped);
    connect(acq_.get(), &ScopeAcquisition::runFailed, this, [this](const QString &why) {
        // `why` begins with "The run was stopped." itself.
        showMessage(why + QLatin1Char('\n') + text(ScopeTx::ScopeSamplesKept));
    });
    // The run goes on: said where the user looks while it runs, without a box in the way; Stop
    // then says it again.
    connect(acq_.get(), &ScopeAcquisition::recordingFailed, this,
            [this](const QString &why) { staPanel1->setText(text(ScopeTx::ScopeFilesNotWritten).arg(why)); });
    connect(acq_.get(), &ScopeAcquisition::linkLost, this, &TfmScope::onLinkLost);
}

void TfmScope::showRecordingResult(const FileResult &recording) {
    if (recording) return;
    showMessage(recording.worded(texts_) + QLatin1Char('\n') + text(ScopeTx::ScopeRecordingIncomplete));
}

void TfmScope::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // restored from minimised: not a new activation
    showPortState(acq_->FormActivate());
    offerIntervals();
    showFaults();  // in the language of the moment
    if (!recoveryOffered_) {
        recoveryOffered_ = true;
        QTimer::singleShot(0, this, [this] { offerRecovery(); });
    }
}

void TfmScope::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    if (event->spontaneous()) return;
    const FileResult recording = acq_->FormHide();
    btnConn->setEnabled(true);
    btnLoad->setEnabled(true);  // also when hidden during a connect
    btnRun->setEnabled(false);
    staPanel1->clear();
    clearReadings();  // a reopened window shows no reading of what was here before
    // Nor the last run: a closed window has let it go (reject() asked first while it was unsaved).
    acq_->dropRun();
    setChartBackground(kInfoBackground);
    Chart1->ChartReset(0);
    showRecordingResult(recording);
}

void TfmScope::reject() {
    if (mayDropRun(ScopeTx::ScopeUnsavedClose)) QDialog::reject();
}

bool TfmScope::mayDropRun(ScopeTx question) {
    if (!acq_->runUnsaved()) return true;
    switch (askSaveRun(text(question))) {
        case RunAnswer::Save:
            if (acq_->running()) btnStopClick();
            return saveStore(acq_->store());
        case RunAnswer::Discard:
            return true;
        case RunAnswer::Cancel:
            break;
    }
    return false;
}

void TfmScope::setChartBackground(const QColor &c) {
    Chart1->setPlotBackground(c);
}

void TfmScope::btnConnClick() {
    const ScopeAcquisition::ConnectStart r = acq_->btnConnClick();
    if (r == ScopeAcquisition::ConnectStart::PortError) {
        showPortState(acq_->portError());
        return;
    }
    leaveFileView();
    btnSettable->setChecked(true);
    setChartBackground(kInfoBackground);
    showLastRun();
    if (r == ScopeAcquisition::ConnectStart::Resumed) {
        // Back from viewing a file: no request is sent.
        btnRun->setEnabled(true);
        btnConn->setEnabled(false);
        cbbInterval->setEnabled(true);
        staPanel1->setText(connectedText());
        return;
    }
    // Until connected() or connectEnded(): the user sees where the window is connecting, and no file
    // view can start underneath the connect.
    showPortState(acq_->portError());  // opened again after a loss
    btnConn->setEnabled(false);
    btnLoad->setEnabled(false);
    staPanel1->setText(text(ScopeTx::ScopeConnecting).arg(acq_->portDescription()));
}

void TfmScope::connectEnded(const QString &status, const QString &message) {
    StringGrid1->setEnabled(false);
    btnConn->setEnabled(true);
    btnLoad->setEnabled(true);
    staPanel1->setText(status);
    showMessage(message);
}

QString TfmScope::connectedText() const {
    return text(ScopeTx::ScopeConnected).arg(acq_->portDescription());
}

void TfmScope::onLinkLost(const QString &why) {
    // No port and no connect any more: Run waits for a new Connect; the last run stays to be saved.
    staPanel0->setText(text(LinkTx::PortLost));
    portTip_->setLead(why);
    staPanel1->setText(why);
    StringGrid1->setEnabled(false);
    cbbStatus->hide();
    btnRun->setEnabled(false);
    btnConn->setEnabled(true);
    btnLoad->setEnabled(true);
}

void TfmScope::showLastRun() {
    const SampleStore &store = acq_->store();
    Chart1->ChartReset(0);
    if (const int n = store.statusCount(); n > 0) Chart1->setXExtent(liveExtent(n, store.interval()));
    showLatestValues();
}

void TfmScope::onConnected() {
    StringGrid1->setEnabled(true);
    btnConn->setEnabled(false);
    btnLoad->setEnabled(true);
    btnRun->setEnabled(true);
    cbbInterval->setEnabled(true);
    staPanel1->setText(connectedText());
    // A fresh list each time: item i must stay variable i after a second connect.
    cbbStatus->clear();
    cbbStatus->addItems(acq_->variableList());
    // Indexes the drive leaves unused keep their place (item i is variable i) but cannot be picked.
    auto *model = qobject_cast<QStandardItemModel *>(cbbStatus->model());
    auto *view = qobject_cast<QListView *>(cbbStatus->view());
    for (int i = 0; i < cbbStatus->count(); ++i) {
        const bool used = variableUsed(UBYTE(i));
        if (QStandardItem *item = model ? model->item(i) : nullptr) item->setEnabled(used);
        if (view) view->setRowHidden(i, !used);
    }
    const TChSet cs = TChSet::defaults();
    for (int k = 0; k < kScopeChannels; ++k)
        setGridRow(k, cs.BLCHENARY[size_t(k)], cs.UBSTAIDXARY[size_t(k)]);
    showLatestValues();
    offerIntervals();  // the drive's answer time is measured now
}

void TfmScope::btnRunClick() {
    if (acq_->running()) return;
    commitGridEdit();
    const TChSet cs = gridChannelSet();
    // Refused before anything is asked; then nothing of an earlier run is dropped unasked.
    if (const ScopeAcquisition::RunOutcome refused = acq_->runRefusal(cs, intervalOfList());
        refused.result != ScopeAcquisition::RunStart::Started) {
        if (!refused.message.isEmpty()) showMessage(refused.message);
        return;
    }
    if (!mayDropRun(ScopeTx::ScopeUnsavedNewRun)) return;
    bool rescued = false;
    if (ScopeRecorder::interruptedRunPresent(recordDir_)) {
        rescued = offerRecovery();
        // Kept for a later rescue: a run now would empty its files.
        if (ScopeRecorder::interruptedRunPresent(recordDir_)) return;
    }
    for (int k = 0; k < kScopeChannels; ++k)
        acq_->setGain(k, gainValue(StringGrid1->item(k, GRID_COL5_GAIN)->text()));
    const ScopeAcquisition::RunOutcome out = acq_->btnRunClick(cs, intervalOfList());
    if (out.result != ScopeAcquisition::RunStart::Started) {
        if (!out.message.isEmpty()) showMessage(out.message);
        return;  // stays connected
    }
    setRunningUi(true);
    // No failure of an earlier run's recording; a rescue just saved says where it went.
    if (!rescued) staPanel1->setText(connectedText());
    for (QToolButton *b : {btnVerLine, btnPeriod, btnPP, btnSettable}) b->setChecked(false);
    for (QFrame *line : CurList) line->hide();
    lamps_.StaLampOld = 0xFFFF;
    for (int k = 0; k < kScopeChannels; ++k) Chart1->setChannelShown(k, cs.BLCHENARY[size_t(k)]);
    setChartBackground(kInfoBackground);
    Chart1->ChartReset(0);
    shownRevision_ = 0;
    showLatestValues();  // the new run's values only
    showFaults();
}

void TfmScope::setRunningUi(bool running) {
    // A run that ended with its port lost leaves no connect behind: Run waits for Connect.
    const bool connected = acq_->connectedOnce();
    StringGrid1->setEnabled(!running && connected);
    if (running) cbbStatus->hide();
    for (QAction *a : ToolBar1->actions()) {
        QWidget *w = ToolBar1->widgetForAction(a);
        if (w && w != btnAxesZoom) w->setEnabled(!running);
    }
    btnStop->setEnabled(running);
    if (!running) {
        btnConn->setEnabled(!connected);
        btnRun->setEnabled(connected);
    }
    cbbInterval->setEnabled(!running);
    if (!running) btnSettable->setChecked(true);
}

void TfmScope::onRunPhaseStarted() {
    LoadDatFlag_ = false;
    lamps_.BlStaLmpEnaNew = true;
    StaLampUpd();
}

void TfmScope::onSamples() {
    const SampleStore &store = acq_->store();
    const quint64 rev = store.revision();
    if (rev == shownRevision_) return;  // several queued notices, one redraw
    shownRevision_ = rev;
    const int n = store.statusCount();
    if (n == 0) return;
    showLatestValues();
    if (const auto status = store.raw(kStatusSeries, n - 1)) {
        if (!btnVerLine->isChecked()) {
            lamps_.StaLampNew = *status;
            StaLampUpd();
        }
    }
    if (acq_->running())
        Chart1->setXExtent(liveExtent(n, store.interval()));
    else
        Chart1->refresh();
    showFaults();
}

void TfmScope::showLatestValues() {
    // A file shown holds no latest values of the drive; a live value is shown as it is plotted, and
    // only beside the variable it was measured for.
    for (int k = 0; k < kScopeChannels; ++k) {
        bool ok = false;
        const int variable = StringGrid1->item(k, GRID_COL7_STATUS_IDX)->text().toInt(&ok);
        EditList.at(k)->setText(LoadDatFlag_ || !ok ? QString() : latestValueOf(acq_->store(), k, variable));
    }
}

void TfmScope::showFaults() {
    const quint64 failed = acq_->failedSamples();
    const quint64 skipped = acq_->skippedSamples();
    lblSampleFaults->setText(text(ScopeTx::ScopeSampleFaults).arg(failed).arg(skipped));
    // A red that reads on the window's background, light or dark.
    const bool darkWindow = readableTextOn(palette().color(QPalette::Window)) == QColor(Qt::white);
    lblSampleFaults->setStyleSheet(failed + skipped == 0 ? QString()
                                   : darkWindow          ? QStringLiteral("color: #FF7070;")
                                                         : QStringLiteral("color: #B00000;"));
}

void TfmScope::btnStopClick() {
    showRecordingResult(acq_->btnStopClick());
}

void TfmScope::showPortState(const PortError &error) {
    staPanel0->setText(portStatusText(error));
    // The reason beside the fixed text: which port, what the system said, what to do.
    portTip_->setLead(error.ok() ? QString() : error.message());
    if (!error.ok()) staPanel1->setText(error.message());
}

void TfmScope::onRunStopped() {
    setRunningUi(false);
    lamps_.BlStaLmpEnaNew = false;
    StaLampUpd();
    shownRevision_ = 0;
    onSamples();
    offerIntervals();  // as the run measured the drive
}

// ---- files ----

const SampleStore &TfmScope::shownStore() const {
    return LoadDatFlag_ ? fileStore_ : acq_->store();
}

void TfmScope::btnSaveClick() {
    // What the chart holds: the file being viewed, or else the last run (header and blocks agree).
    const SampleStore &store = shownStore();
    if (!store.channelsEmpty()) saveStore(store);
}

bool TfmScope::saveStore(const SampleStore &store) {
    const bool run = &store == &acq_->store();
    // The run saved from a file view is not offered the viewed file's name.
    const QScopedValueRollback<bool> naming(savingRun_, run);
    const QString path = askFile(true, QStringLiteral("dat"));
    if (path.isEmpty()) return false;
    const DatRecording rec = store.recording();
    QString error;
    QStringList written;
    if (!saveDatParts(path, rec, &error, &written, texts_)) {
        showMessage(error);
        return false;
    }
    if (run) acq_->markRunSaved();
    staPanel1->setText(savedText(written, ScopeTx::ScopeSavedAs, ScopeTx::ScopeSavedInParts));
    // Longer than one data file holds: every sample kept, in consecutive parts.
    if (written.size() > 1) showMessage(partsSavedMessage(rec, written, texts_));
    return true;
}

QString TfmScope::savedText(const QStringList &written, ScopeTx oneFile, ScopeTx inParts) const {
    if (written.size() > 1)
        return text(inParts).arg(written.size()).arg(QDir::toNativeSeparators(written.first()));
    return text(oneFile).arg(QDir::toNativeSeparators(written.value(0)));
}

void TfmScope::btnLoadClick() {
    const QString path = askFile(false, QStringLiteral("dat"));
    if (!path.isEmpty()) loadFile(path);
}

bool TfmScope::loadFile(const QString &path) {
    QString error;
    const std::optional<DatRecording> rec = loadDat(path, &error, texts_);
    if (!rec) {
        showMessage(error);  // the chart stays as it is
        return false;
    }
    commitGridEdit();
    if (!LoadDatFlag_) {
        // The user's own rows come back when the file view is left (a second file keeps the first's).
        for (int k = 0; k < kScopeChannels; ++k) {
            UserRow &u = userRows_[size_t(k)];
            u.enabled = StringGrid1->item(k, GRID_COL1_EN)->checkState();
            u.status = StringGrid1->item(k, GRID_COL4_STATUS)->text();
            u.gain = StringGrid1->item(k, GRID_COL5_GAIN)->text();
            u.gainFlags = StringGrid1->item(k, GRID_COL5_GAIN)->flags();
            u.sign = StringGrid1->item(k, GRID_COL6_SIGN)->text();
            u.index = StringGrid1->item(k, GRID_COL7_STATUS_IDX)->text();
        }
        userInterval_ = cbbInterval->currentIndex();
    }
    btnSettable->setChecked(false);
    btnRun->setEnabled(false);
    btnConn->setEnabled(true);
    cbbStatus->hide();
    setChartBackground(kFileViewBackground);
    UwItvDat = rec->interval;
    const int item = itemOfInterval(UwItvDat);
    if (item >= 0) cbbInterval->setCurrentIndex(item);
    cbbInterval->setEnabled(false);
    // The file has a store of its own: the last run stays in the acquisition's, to be saved later.
    fileStore_.setRecording(*rec, SampleStore::Mode::File);
    Chart1->setStore(&fileStore_);
    for (int k = 0; k < kScopeChannels; ++k) {
        if (rec->chset.BLCHENARY[size_t(k)]) {
            setGridRow(k, true, rec->chset.UBSTAIDXARY[size_t(k)]);
        } else {
            fillingGrid_ = true;
            StringGrid1->item(k, GRID_COL1_EN)->setCheckState(Qt::Unchecked);
            fillingGrid_ = false;
            Chart1->setChannelShown(k, false);
        }
        // Loaded curves are drawn without gain: the grid says so, and a gain typed here would change
        // nothing on the chart.
        QTableWidgetItem *gain = StringGrid1->item(k, GRID_COL5_GAIN);
        fillingGrid_ = true;
        gain->setText(QStringLiteral("1"));
        gain->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        fillingGrid_ = false;
    }
    LoadDatFlag_ = true;
    loadedFile_ = path;
    setWindowTitle(QStringLiteral("%1 - %2").arg(baseTitle_, QFileInfo(path).fileName()));
    staPanel1->setText(text(ScopeTx::ScopeShowingFile).arg(QFileInfo(path).fileName()));
    showLatestValues();
    Chart1->ChartReset(1);
    updateActiveReadout();
    return true;
}

void TfmScope::leaveFileView() {
    if (!LoadDatFlag_) return;
    LoadDatFlag_ = false;
    loadedFile_.clear();
    setWindowTitle(baseTitle_);
    fillingGrid_ = true;
    for (int k = 0; k < kScopeChannels; ++k) {
        const UserRow &u = userRows_[size_t(k)];
        StringGrid1->item(k, GRID_COL1_EN)->setCheckState(u.enabled);
        StringGrid1->item(k, GRID_COL4_STATUS)->setText(u.status);
        StringGrid1->item(k, GRID_COL5_GAIN)->setText(u.gain);
        StringGrid1->item(k, GRID_COL5_GAIN)->setFlags(u.gainFlags);
        StringGrid1->item(k, GRID_COL6_SIGN)->setText(u.sign);
        StringGrid1->item(k, GRID_COL7_STATUS_IDX)->setText(u.index);
        Chart1->setChannelShown(k, u.enabled == Qt::Checked);
    }
    fillingGrid_ = false;
    cbbInterval->setCurrentIndex(userInterval_);
    Chart1->setStore(&acq_->store());
    fileStore_.reset(SampleStore::Mode::File, TChSet{}, 100);  // its samples are not needed any more
}

void TfmScope::btnCsvClick() {
    const SampleStore &store = shownStore();
    if (store.channelsEmpty() && store.statusCount() == 0) {
        showMessage(text(ScopeTx::ScopeNothingToExport));
        return;
    }
    const QString path = askFile(true, QStringLiteral("csv"));
    if (path.isEmpty()) return;
    QString error;
    // Live samples carry the gain they were drawn with; a loaded file is drawn without gain.
    if (!saveCsv(path, store.recording(), &error, store.csvGains(), texts_)) showMessage(error);
}

void TfmScope::btnPngClick() {
    const QString path = askFile(true, QStringLiteral("png"));
    if (path.isEmpty()) return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    if (!chartPicture().save(&buffer, "PNG")) {
        showMessage(text(ScopeTx::ScopeNoPicture));
        return;
    }
    if (!writeFileAtomically(path, bytes, &error, texts_)) showMessage(error);
}

QImage TfmScope::chartPicture() const {
    // The chart as shown, and below it what a reader of the picture needs to tell the curves apart:
    // the file it shows, each channel's colour, variable, unit and gain.
    const QPixmap chart = Chart1->grab();
    const QList<LegendLine> legend = chartLegend(shownStore(), texts_);
    const QFontMetrics fm(font());
    const int line = fm.height() + 4;
    const int pad = 6;
    const QString title = loadedFile_.isEmpty() ? QString() : QFileInfo(loadedFile_).fileName();
    const int rows = int(legend.size()) + (title.isEmpty() ? 0 : 1);
    QImage picture(chart.width(), chart.height() + (rows > 0 ? rows * line + 2 * pad : 0),
                   QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.drawPixmap(0, 0, chart);
    p.setFont(font());
    p.setPen(Qt::black);
    int y = chart.height() + pad;
    if (!title.isEmpty()) {
        p.drawText(QRect(pad, y, picture.width() - 2 * pad, line), Qt::AlignVCenter, title);
        y += line;
    }
    for (const LegendLine &l : legend) {
        const QRect swatch(pad, y + line / 2 - 2, 24, 4);
        p.fillRect(swatch, QColor::fromRgb(CH_COLORS[size_t(l.ch)]));
        p.drawText(QRect(swatch.right() + pad, y, picture.width() - swatch.right() - 2 * pad, line),
                   Qt::AlignVCenter, l.text);
        y += line;
    }
    return picture;
}

bool TfmScope::offerRecovery() {
    if (!ScopeRecorder::interruptedRunPresent(recordDir_)) return false;
    QString error;
    // Not offered again; should that fail, the user hears why (a Run waits while the run is left).
    const auto dealtWith = [&] {
        if (!ScopeRecorder::markRecovered(recordDir_, &error)) showMessage(error);
    };
    qint64 recorded = 0;
    const std::optional<DatRecording> rec = ScopeRecorder::recover(recordDir_, &error, &recorded);
    if (!rec || !rec->anyChannelSamples()) {
        dealtWith();
        return false;
    }
    if (!askYesNo(text(ScopeTx::ScopeRecoverAsk))) {
        dealtWith();
        return false;
    }
    const QString path = askFile(true, QStringLiteral("dat"));
    if (path.isEmpty()) return false;  // offered again at the next start
    QStringList written;
    if (!saveDatParts(path, *rec, &error, &written, texts_)) {
        showMessage(error);
        return false;
    }
    staPanel1->setText(savedText(written, ScopeTx::ScopeRescuedAs, ScopeTx::ScopeRescuedInParts));
    if (recorded > ScopeRecorder::kRecoverMaxSamples)
        showMessage(ScopeRecorder::olderSamplesLeftOutMessage(recorded, texts_));
    if (written.size() > 1) showMessage(partsSavedMessage(*rec, written, texts_));
    dealtWith();
    return true;
}
