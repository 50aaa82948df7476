// The mount table parser on hostile text (what /proc/self/mountinfo holds, as any byte sequence).

#include "fuzzutil.h"

#include "platform/drives.h"

#include <QSet>

using tarnwick::fuzz::fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwick;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // Which devices count as removable: some, depending on the number alone (not on Qt's hash seed, so
    // that a finding replays), so both answers are met.
    const auto probe = [](const QString& majorMinor) {
        unsigned sum = 0;
        for (const QChar c : majorMinor)
            sum += c.unicode();
        return sum % 2 == 0;
    };
    const QList<Drive> drives = parseMountInfo(text, probe);

    QSet<QString> seen;
    for (qsizetype i = 0; i < drives.size(); ++i) {
        const Drive& d = drives[i];
        if (!d.mountPoint.startsWith(QLatin1Char('/')) || !d.caption.endsWith(QLatin1Char('/')))
            fail("drive without an absolute mount point and a caption ending in /");
        if (seen.contains(d.mountPoint))
            fail("a mount point listed twice");
        seen.insert(d.mountPoint);
        if (d.mountPoint == QLatin1String("/") && i != 0)
            fail("/ is not first");
    }
    return 0;
}
