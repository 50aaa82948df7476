/*
 * Turns the public calls of ZipEngine into operations on a private copy of its settings, run one
 * at a time per engine. Most calls go through runOperation, which claims the busy flag, takes the
 * snapshot and runs the operation inline or on the worker; the completion callback then releases
 * the flag. QueryArchiveInfo claims the same flag itself but works directly on the calling thread.
 * The queue and SFX setters only change state that the next snapshot picks up, so changes made
 * while an operation runs do not reach it.
 */
#include "zip/engine/zipengine.h"

#include "platform/dispatcher.h"
#include "platform/worker.h"
#include "zip/engine/operations.h"
#include "zip/engine/otherformats.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

namespace tarnwick {

using namespace engine;

class ZipEngine::Private {
public:
    // 0 when idle, otherwise the ZipBusy kind of the running call. Claiming it by
    // compare-and-exchange from 0 is what keeps two operations from overlapping.
    std::atomic<int32_t> busy{0};
    // Eight empty strings, so the valid indexes are 0 to 7; the setters check against this size
    // and never grow the list.
    QStringList sfxMessages = QStringList(8);
    QStringList sfxStrings = QStringList(8);
    std::unique_ptr<QObject> receiver; // lives on the owner thread
    // Stays null until the first call made while a QCoreApplication exists, hence the check in the
    // destructor.
    std::shared_ptr<DispatchState> dispatch;
    Worker worker;
};

// Estimate is a mix: compression level and background mode as in X1, extra headers and excluded
// attributes as in X3.
ZipEngine::ZipEngine(Preset preset) : d(std::make_unique<Private>()) {
    MinDateToProcess = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    MaxDateToProcess = QDateTime(QDate(9999, 12, 31), QTime(0, 0));
    switch (preset) {
    case Preset::X1:
        CompressionLevel = 6;
        ExtraHeaders = 1;
        ExcludedFileAttributes = 0;
        BackgroundProcessing = true;
        break;
    case Preset::X3:
        CompressionLevel = 0;
        ExtraHeaders = 10;
        ExcludedFileAttributes = 24;
        BackgroundProcessing = false;
        break;
    case Preset::Estimate:
        CompressionLevel = 6;
        ExtraHeaders = 10;
        ExcludedFileAttributes = 24;
        BackgroundProcessing = true;
        break;
    }
}

ZipEngine::~ZipEngine() {
    // The order matters. The abort request comes first so that a running operation can end early,
    // then the dispatch is closed and the worker stopped, and the receiver goes last because the
    // dispatch state was built on its raw pointer. The completion callback holds references to
    // this object and to its Private, so it must not run once they are gone.
    Abort = true;
    if (d->dispatch)
        d->dispatch->close();
    d->worker.stop();
    d->receiver.reset();
}

int32_t ZipEngine::BusyIndicator() const {
    return d->busy.load();
}

void ZipEngine::QueueFiles(const QString& text) {
    if (text.isEmpty())
        return;
    // Items are joined by newlines and split again in snapshotOf: queueing "a.txt" and then
    // "b.txt" gives "a.txt\nb.txt". Text that itself contains newlines therefore queues several
    // items.
    FilesToProcess = FilesToProcess.isEmpty() ? text : FilesToProcess + u'\n' + text;
}

void ZipEngine::QueueExclusion(const QString& text) {
    if (text.isEmpty())
        return;
    FilesToExclude = FilesToExclude.isEmpty() ? text : FilesToExclude + u'\n' + text;
}

void ZipEngine::QueueFileExact(const QString& name) {
    // Tested before exactItem is applied, so an empty name queues nothing whatever exactItem would
    // make of it.
    if (!name.isEmpty())
        QueueFiles(exactItem(name));
}

void ZipEngine::QueueExclusionExact(const QString& name) {
    if (!name.isEmpty())
        QueueExclusion(exactItem(name));
}

namespace {

// Copies every setting an operation needs, so the worker does not read the engine's public fields
// while the owner changes them.
std::shared_ptr<Settings> snapshotOf(const ZipEngine& z, const QStringList& messages,
                                     const QStringList& strings) {
    auto s = std::make_shared<Settings>();
    s->zipFilename = z.ZipFilename;
    s->filesToProcess = splitQueued(z.FilesToProcess);
    s->filesToExclude = splitQueued(z.FilesToExclude);
    s->basePath = z.BasePath;
    s->unzipToFolder = z.UnzipToFolder;
    s->tempFolder = z.TempFolder;
    s->password.assign(z.EncryptionPassword);
    s->sfxModule = z.SfxBinaryModule;
    s->sfxDefaultFolder = z.SfxDefaultUnzipToFolder;
    s->sfxMessages = messages;
    s->sfxStrings = strings;
    s->preservePaths = z.PreservePaths;
    s->processSubfolders = z.ProcessSubfolders;
    s->useTempFile = z.UseTempFile;
    s->zipOpenedFiles = z.ZipOpenedFiles;
    s->skipIfExisting = z.SkipIfExisting;
    s->skipIfNotExisting = z.SkipIfNotExisting;
    s->skipIfOlderDate = z.SkipIfOlderDate;
    s->skipIfOlderVersion = z.SkipIfOlderVersion;
    s->compressionLevel = z.CompressionLevel;
    s->extraHeaders = z.ExtraHeaders;
    s->spanMultipleDisks = z.SpanMultipleDisks;
    s->splitSize = z.SplitSize;
    s->requiredAttributes = z.RequiredFileAttributes;
    s->excludedAttributes = z.ExcludedFileAttributes;
    s->minSize = z.MinSizeToProcess;
    s->maxSize = z.MaxSizeToProcess;
    s->minDate = z.MinDateToProcess;
    s->maxDate = z.MaxDateToProcess;
    // An invalid date leaves the seconds field at the default that Settings gives it. The
    // constructor's lower limit of 1900 lies before the epoch, so its seconds value is negative.
    if (s->minDate.isValid())
        s->minDateSecs = s->minDate.toSecsSinceEpoch();
    if (s->maxDate.isValid())
        s->maxDateSecs = s->maxDate.toSecsSinceEpoch();
    return s;
}

using Operation = std::function<Outcome(const Settings&, EventSink&)>;

// Returns a reference to the one process-wide pointer, which lets setOtherFormatReader replace it
// for all engines.
std::shared_ptr<const OtherFormatReader>& installedReader() {
    static std::shared_ptr<const OtherFormatReader> reader;
    return reader;
}

// The engine's own operation, or the other formats' reader's for an archive that reader takes.
Operation ownOrOther(Operation own, Outcome (OtherFormatReader::*other)(const Settings&, EventSink&) const) {
    // This copy is captured by the operation, so a reader replaced during a run stays alive until
    // that run is over.
    std::shared_ptr<const OtherFormatReader> reader = installedReader();
    if (!reader)
        return own;
    return [own = std::move(own), reader, other](const Settings& s, EventSink& sink) {
        // Decided when the operation runs, from the file name in the snapshot; an empty name
        // always goes to the engine's own operation.
        if (!s.zipFilename.isEmpty() && reader->takes(s.zipFilename))
            return ((*reader).*other)(s, sink);
        return own(s, sink);
    };
}

// State of one call shared between the worker and the owner thread.
struct CallState {
    int16_t result = 0;
    bool done = false;
    // Set only for a foreground call. It becomes null when the loop is destroyed, so a late
    // completion cannot reach a dead loop.
    QPointer<QEventLoop> loop;
};

} // namespace

void engine::setOtherFormatReader(std::shared_ptr<const OtherFormatReader> reader) {
    installedReader() = std::move(reader);
}

// Accepts or refuses the call, then runs `op` inline, in the background or in the foreground.
static int16_t runOperation(ZipEngine& z, ZipEngine::Private& d, int32_t kind, Operation op,
                            const QStringList& messages, const QStringList& strings) {
    int32_t expected = 0;
    // A refused call returns before Abort is cleared, so it cannot cancel an abort meant for the
    // running operation.
    if (!d.busy.compare_exchange_strong(expected, kind))
        return ZipResult::Busy;
    // An Abort set before the call has no effect on it; only one set after this point counts.
    z.Abort = false;
    auto settings = snapshotOf(z, messages, strings);
    const bool foreground = !z.BackgroundProcessing;
    auto call = std::make_shared<CallState>();
    // The busy flag is released here and not when the operation returns, so further calls get Busy
    // until the completion has been handled.
    auto finished = [&z, &d, call](int16_t result) {
        d.busy = 0;
        z.Abort = false;
        call->result = result;
        call->done = true;
        if (call->loop)
            call->loop->quit();
    };

    // Without an application object there is no event loop to deliver events, so the operation
    // runs on the calling thread whatever BackgroundProcessing says, and the caller gets the real
    // result.
    if (!QCoreApplication::instance()) {
        EventSink sink(&z, nullptr, z.Abort);
        Outcome outcome = op(*settings, sink);
        sink.completed(outcome.totals, outcome.result, [&] { finished(outcome.result); });
        return call->result;
    }
    // A QObject belongs to the thread that creates it, so the first call to get here fixes the
    // thread of the receiver; later calls reuse it.
    if (!d.receiver) {
        d.receiver = std::make_unique<QObject>();
        d.dispatch = std::make_shared<DispatchState>(d.receiver.get());
    }
    auto sink = std::make_shared<EventSink>(&z, d.dispatch, z.Abort);
    // Settings and sink are shared pointers captured by value, because a background call returns
    // while the worker still uses them.
    d.worker.submit([settings, sink, op = std::move(op), finished] {
        Outcome outcome = op(*settings, *sink);
        const int16_t result = outcome.result;
        sink->completed(outcome.totals, result, [finished, result] { finished(result); });
    });
    // Success here means only that the work was accepted; the outcome is reported through the
    // sink's completion.
    if (!foreground)
        return ZipResult::Success;
    QEventLoop loop;
    call->loop = &loop;
    // If the completion has already run, its quit came before exec and would be lost, leaving the
    // loop waiting forever. User input is held back during the wait, but other events are still
    // handled, and a call made from one of them gets Busy.
    if (!call->done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return call->result;
}

int16_t ZipEngine::ListArchive() {
    return runOperation(*this, *d, ZipBusy::Listing, ownOrOther(listArchive, &OtherFormatReader::list),
                        d->sfxMessages, d->sfxStrings);
}
int16_t ZipEngine::Compress() {
    return runOperation(*this, *d, ZipBusy::Compressing, compressFiles, d->sfxMessages, d->sfxStrings);
}
int16_t ZipEngine::Extract() {
    return runOperation(*this, *d, ZipBusy::Extracting, ownOrOther(extractFiles, &OtherFormatReader::extract),
                        d->sfxMessages, d->sfxStrings);
}
int16_t ZipEngine::RemoveQueued() {
    return runOperation(*this, *d, ZipBusy::Removing, removeQueued, d->sfxMessages, d->sfxStrings);
}
int16_t ZipEngine::TestArchive(bool readData) {
    // readData reaches only the engine's own test; another format's reader is given just the
    // settings and the sink.
    return runOperation(
        *this, *d, ZipBusy::Testing,
        ownOrOther([readData](const Settings& s, EventSink& sink) { return testArchive(s, sink, readData); },
                   &OtherFormatReader::test),
        d->sfxMessages, d->sfxStrings);
}
int16_t ZipEngine::EstimateFiles(bool exact) {
    return runOperation(
        *this, *d, ZipBusy::Estimating,
        [exact](const Settings& s, EventSink& sink) { return estimateFiles(s, sink, exact); }, d->sfxMessages,
        d->sfxStrings);
}
int16_t ZipEngine::ConvertArchive(const QString& destination) {
    // The destination is captured by value, since the caller's string may be gone by the time the
    // worker runs. This operation does not consult the other formats' reader.
    return runOperation(
        *this, *d, ZipBusy::Converting,
        [destination](const Settings& s, EventSink& sink) { return convertArchive(s, sink, destination); },
        d->sfxMessages, d->sfxStrings);
}

int16_t ZipEngine::RenameEntry(const QString& entryName, const QString& newEntryName) {
    return runOperation(
        *this, *d, ZipBusy::Renaming,
        [entryName, newEntryName](const Settings& s, EventSink& sink) {
            return renameEntry(s, sink, entryName, newEntryName);
        },
        d->sfxMessages, d->sfxStrings);
}

int16_t ZipEngine::CompressWhole(WholeArchiveWrite write) {
    // Reports the same busy kind as Compress, so BusyIndicator cannot tell the two apart.
    return runOperation(
        *this, *d, ZipBusy::Compressing,
        [write = std::move(write)](const Settings& s, EventSink& sink) {
            return compressWhole(s, sink, write);
        },
        d->sfxMessages, d->sfxStrings);
}

int16_t ZipEngine::QueryArchiveInfo(int64_t& files, int64_t& compressedSize, int64_t& uncompressedSize,
                                    int16_t& compressionRatio, bool& spanned) {
    // Cleared before the busy check, so a refused or failed call leaves zeros and false, not the
    // caller's old values.
    files = compressedSize = uncompressedSize = 0;
    compressionRatio = 0;
    spanned = false;
    int32_t expected = 0;
    if (!d->busy.compare_exchange_strong(expected, ZipBusy::QueryingInfo))
        return ZipResult::Busy;
    ArchiveInfo info;
    const int16_t result = queryArchiveInfo(ZipFilename, info);
    d->busy = 0;
    if (result != ZipResult::Success)
        return result;
    files = info.files;
    compressedSize = info.compressed;
    uncompressedSize = info.uncompressed;
    // Qualified because the output parameter of the same name hides the function.
    compressionRatio = engine::compressionRatio(info.compressed, info.uncompressed);
    spanned = info.spanned;
    return result;
}

int16_t ZipEngine::SetSfxMessage(int index, const QString& text) {
    if (index < 0 || index >= d->sfxMessages.size())
        return ZipResult::BadSetting;
    d->sfxMessages[index] = text;
    return ZipResult::Success;
}

int16_t ZipEngine::SetSfxString(int index, const QString& text) {
    if (index < 0 || index >= d->sfxStrings.size())
        return ZipResult::BadSetting;
    d->sfxStrings[index] = text;
    return ZipResult::Success;
}

QString ZipEngine::SfxMessage(int index) const {
    // An index out of range gives an empty string, whereas SetSfxMessage answers it with
    // BadSetting.
    return d->sfxMessages.value(index);
}
QString ZipEngine::SfxString(int index) const {
    return d->sfxStrings.value(index);
}

} // namespace tarnwick
