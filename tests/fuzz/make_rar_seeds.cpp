// Writes a few small RAR 4 and RAR 5 archives as the starting corpus of the RAR fuzzers, made with the
// unit tests' archive builder: files, a folder, a link, a comment, an encrypted flag, split parts.
// Usage: make_rar_seeds <folder>

#include "rarbuilder.h"

#include <QDir>

#include <cstdio>

using namespace tarnwick::test;

namespace {

// The other fields keep RarItem's defaults; callers set flags on the returned item before they
// pass it to add().
RarItem file(const QByteArray& name, const QByteArray& data) {
    RarItem item;
    item.name = name;
    item.data = data;
    return item;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_rar_seeds <folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    int written = 0;
    // Counts only the files that were written; when all writes work, two formats times three
    // archives plus one make 7.
    auto save = [&](const QString& name, const QByteArray& bytes) {
        if (writeBytes(out.filePath(name), bytes))
            ++written;
    };
    for (const auto format : {RarBuilder::Format::Rar4, RarBuilder::Format::Rar5}) {
        const QString tag =
            format == RarBuilder::Format::Rar4 ? QStringLiteral("rar4") : QStringLiteral("rar5");

        RarBuilder plain(format);
        plain.comment("a comment");
        plain.add(file("hello.txt", "hello, world\n"));
        RarItem folder;
        folder.name = "sub";
        folder.directory = true;
        plain.add(folder);
        // The backslash is part of the name given to the builder, while the link below uses a
        // slash, so both separators occur.
        plain.add(file("sub\\inner.txt", QByteArray(200, 'x')));
        RarItem link = file("sub/link", "inner.txt");
        link.symlink = true;
        link.linkTarget = "inner.txt";
        plain.add(link);
        RarItem windows = file("win.txt", "from windows");
        windows.hostOS = 2;
        plain.add(windows);
        save(tag + QStringLiteral("-plain.rar"), plain.finish());

        RarBuilder odd(format);
        RarItem secret = file("secret.txt", "not really encrypted");
        secret.encrypted = true;
        odd.add(secret);
        RarItem bad = file("bad.txt", "damaged");
        // Puts 1 in place of the checksum computed from the data.
        bad.crcOverride = true;
        bad.crc = 1;
        odd.add(bad);
        RarItem split = file("big.bin", QByteArray(100, 'b'));
        // Marks the file as continued in a next part, though no further part is added.
        split.splitAfter = true;
        odd.add(split);
        save(tag + QStringLiteral("-odd.rar"), odd.finish());

        RarBuilder volume(format, {.inSet = true, .first = true, .newNumbering = true, .number = 0});
        RarItem head = file("part.bin", QByteArray(64, 'p'));
        head.splitAfter = true;
        // This part holds 64 of the 128 bytes, so the other 64 would have to come from the next
        // volume.
        head.unpackedSize = 128;
        volume.add(head);
        save(tag + QStringLiteral("-volume.rar"), volume.finish(true));
    }
    save(QStringLiteral("rar5-encrypted-headers.rar"), RarBuilder::headerEncryptedRar5());
    std::printf("make_rar_seeds: %d archives\n", written);
    // One archive written is enough for success; a folder that takes none gives 1.
    return written > 0 ? 0 : 1;
}
