#pragma once

// The archive back-end seam: what the program asks of an archive, whatever its format. A back end
// works through one instance of its engine (the ZIP engine, the RAR adapter), whose events report the
// entries and the progress as they always have; the seam only names the archive, starts the operation
// and gives its outcome in the ZIP engine's result codes, the one vocabulary of outcomes.
//
// A read-only format is added as one more back end here and one more row in archiveformat.cpp's
// table of known formats; what the commands ask (chooseFormat, formatInfo) stays as it is.

#include "archive/archiveformat.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace tarnwick {

class TRAR;
class ZipEngine;

class ArchiveBackEnd {
public:
    virtual ~ArchiveBackEnd() = default;

    ArchiveFormat format() const { return info().format; }
    QString name() const { return info().name; }
    bool canChange() const { return info().canChange; }
    virtual ArchiveFormatInfo info() const = 0;
    // False when the back end has no test of its own; test() then returns UnsupportedMethod.
    virtual bool canTest() const = 0;

    // Every entry of `archive`, reported through the instance's listing events.
    virtual int16_t list(const QString& archive) = 0;
    // Every entry of `archive` into `folder`.
    virtual int16_t extract(const QString& archive, const QString& folder) = 0;
    // Reads every entry of `archive` and checks it, writing nothing.
    virtual int16_t test(const QString& archive) = 0;

protected:
    ArchiveBackEnd() = default;
    ArchiveBackEnd(const ArchiveBackEnd&) = delete;
    ArchiveBackEnd& operator=(const ArchiveBackEnd&) = delete;
};

// The ZIP engine as a back end. The operations keep the instance's other properties (passwords,
// overwrite rules, BackgroundProcessing: in the background the call returns at once and the outcome
// arrives through the completion event, as with the engine's own calls).
class ZipBackEnd final : public ArchiveBackEnd {
public:
    explicit ZipBackEnd(ZipEngine& engine) : m_engine(engine) {}
    ArchiveFormatInfo info() const override { return formatInfo(ArchiveFormat::Zip); }
    bool canTest() const override { return true; }
    int16_t list(const QString& archive) override;
    int16_t extract(const QString& archive, const QString& folder) override;
    int16_t test(const QString& archive) override;

private:
    ZipEngine& m_engine;
};

// The RAR adapter as a back end: read-only, and without a test of its own. It runs on the calling
// thread; its OnError handler still hears every error, and the first one is the operation's outcome.
// As with the ZIP engine, extract wants an existing target folder (else BadTargetFolder, no event).
class RarBackEnd final : public ArchiveBackEnd {
public:
    explicit RarBackEnd(TRAR& adapter) : m_adapter(adapter) {}
    ArchiveFormatInfo info() const override { return formatInfo(ArchiveFormat::Rar); }
    bool canTest() const override { return false; }
    int16_t list(const QString& archive) override;
    int16_t extract(const QString& archive, const QString& folder) override;
    int16_t test(const QString& archive) override;

    // The RAR adapter's result code as the ZIP engine's.
    static int16_t resultOf(int rarCode);

private:
    template <typename Operation> int16_t run(const QString& archive, Operation operation);
    TRAR& m_adapter;
};

} // namespace tarnwick
