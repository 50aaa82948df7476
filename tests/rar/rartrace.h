#pragma once

// Binds every event of a TRAR to a recorder that writes one line per event, so a test can compare
// the whole course of an operation with what it expects, and counts the events raised on a thread
// other than the one that bound them.

#include "rar/rararc.h"

#include <QStringList>
#include <QThread>

namespace tarnwick::test {

struct RarTrace {
    QStringList events;
    QList<int> errors;
    // Answers given to the library's volume questions (mode 0), one per question; GoOn once used up.
    QList<int> volumeAnswers;
    const QThread* owner = QThread::currentThread();
    int offOwnerThread = 0;

    void note(const QString& event) {
        if (QThread::currentThread() != owner)
            ++offOwnerThread;
        events << event;
    }

    void bind(TRAR& rar, bool withData = false) {
        rar.OnError = [this](TRAR*, int code) {
            errors << code;
            note(QStringLiteral("error %1").arg(code));
        };
        rar.OnListFile = [this](TRAR*, const RARHeaderData& h) { note("list " + TRAR::EntryName(h)); };
        rar.OnExtracting = [this](TRAR*, const RARHeaderData& h) {
            note("extracting " + TRAR::EntryName(h));
        };
        rar.OnExtract = [this](TRAR*, const RARHeaderData& h, bool ok) {
            note(QStringLiteral("extract %1 %2").arg(TRAR::EntryName(h), ok ? "ok" : "failed"));
        };
        rar.OnComment = [this](TRAR*, const TComment& c) { note("comment " + QString::fromUtf8(c.Text)); };
        rar.OnVolumeChange = [this](TRAR*, const QString& name, int mode) {
            note(QStringLiteral("volume %1 %2").arg(name.section(QLatin1Char('/'), -1)).arg(mode));
            if (mode == RAR_VOL_ASK && !volumeAnswers.isEmpty())
                return volumeAnswers.takeFirst();
            return TRAR::GoOn;
        };
        if (withData) {
            rar.OnProcessData = [this](TRAR*, const unsigned char*, int size, qint64 position) {
                note(QStringLiteral("data %1 %2").arg(size).arg(position));
                return TRAR::GoOn;
            };
        }
    }
};

} // namespace tarnwick::test
