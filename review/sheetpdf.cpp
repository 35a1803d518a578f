// Writing a sheet as a PDF, its file name, and what the result dialog does with it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#endif

#include "app/i18n.h"
#include "capture/flows.h"
#include "capture/savecopy.h"
#include "data/store.h"
#include "data/times.h"
#include "review/sheetio.h"

namespace Sheet {

namespace {

// Counted in UTF-16 units, as QString does; the date and time uniquePath adds come on top.
constexpr int NAME_MAX_CHARS = 40;

// The stale cached file of a photo, when there is one.
QString cachedFile(const Item& it, const QString& kind)
{
    const QString f = Store::I().blobFile(it.id, kind);
    return !f.isEmpty() && QFileInfo(f).isFile() ? f : QString();
}

} // namespace

// Turns a title into a file name without extension: forbidden and control characters become
// underscores, so "1/2: a" gives "1_2_ a", and a title with nothing left gets a default name.
// Removing dots or cutting the length can lay bare new blanks at the ends, which is why it trims
// again after each.
QString fileBase(const QString& title)
{
    static const QRegularExpression bad(QStringLiteral("[\\\\/:*?\"<>|\\r\\n]"));
    QString base = title;
    base.replace(bad, QStringLiteral("_"));
    // Other control characters are no better in a file name.
    for (QChar& c : base) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    base = base.trimmed();
    // A leading dot would hide the file.
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    base = base.trimmed();
    if (base.size() > NAME_MAX_CHARS) {
        qsizetype cut = NAME_MAX_CHARS;
        // A surrogate pair across the limit would be halved, so the cut moves back to 39 units.
        if (base.at(cut - 1).isHighSurrogate())
            --cut;
        base = base.left(cut).trimmed();
    }
    if (base.isEmpty())
        base = T(QStringLiteral("오답"));
    return base;
}

// Gives base_date_HHmm.pdf in dir, then the same with _2, _3 and so on while the name exists. It
// creates nothing and so does not reserve the name.
QString uniquePath(const QString& dir, const QString& base, const QDateTime& when)
{
    const QString stem = dir + QLatin1Char('/') + base + QLatin1Char('_') + fmtDate(when.toMSecsSinceEpoch()) +
                         QLatin1Char('_') + when.toString(QStringLiteral("HHmm"));
    QString path = stem + QStringLiteral(".pdf");
    for (int k = 2; QFileInfo::exists(path) && k < 10000; ++k)
        path = stem + QStringLiteral("_%1.pdf").arg(k);
    return path;
}

// An item without this kind of blob returns at once, without the wait. If no path turns up in
// either place, photoSize gets an empty one and the result counts as no photo.
Photo itemPhoto(const Item& item, const QString& kind, int cap)
{
    if (!item.blobs.contains(kind))
        return {};
    QString path = Flows::waitBlob(item.id, kind, 30000);
    if (path.isEmpty())
        path = cachedFile(item, kind);
    Photo p;
    p.path = path;
    p.size = photoSize(path, cap);
    return p;
}

bool writePdf(const QString& path, const QList<Item>& items, const Opt& opt, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };

    QList<Photo> img, sol;
    img.reserve(items.size());
    sol.reserve(items.size());
    for (const Item& it : items) {
        img.append(itemPhoto(it, QStringLiteral("img"), 2400));
        // An invalid entry keeps sol parallel to items and spares the wait when no answers are
        // printed.
        sol.append(opt.answers ? itemPhoto(it, QStringLiteral("sol"), 2000) : Photo{});
    }

    // QSaveFile writes to a temporary file and replaces path only in commit, so a failure before
    // that leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    bool painted = false;
    {
        // The block ends the writer's life before the file is checked and committed. At 150 dpi A4
        // is about the 1240 units of PAGE_W wide, so scale is close to 1.
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setResolution(150);
        writer.setTitle(QFileInfo(path).completeBaseName());
        writer.setCreator(T(QStringLiteral("Vemra")));

        // Measured on the writer itself, so the lines wrap with the metrics they are painted with.
        const QList<Page> pages = plan(items, opt, img, sol, &writer);
        QPainter p;
        if (!p.begin(&writer))
            return fail(T(QStringLiteral("PDF를 쓸 수 없어요")));
        const double scale = double(writer.width()) / PAGE_W;
        p.scale(scale, scale);
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0 && !writer.newPage())
                break;
            paintPage(p, pages, i, items, opt, img, sol, scale);
        }
        painted = p.end();
    }
    if (!painted || file.error() != QFileDevice::NoError) {
        // Read before cancelWriting, which puts its own error in place.
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

// Compares canonical paths, so a symbolic link and its target count as the same file; an empty
// path matches nothing.
bool samePath(const QString& a, const QString& b)
{
    auto real = [](const QString& path) {
        const QFileInfo fi(path);
        if (fi.exists())
            return fi.canonicalFilePath();
        // A file not there yet: its folder's real path and its name.
        const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
        return dir.isEmpty() ? fi.absoluteFilePath() : dir + QLatin1Char('/') + fi.fileName();
    };
    return !a.isEmpty() && !b.isEmpty() && real(a) == real(b);
}

// Copying a file over itself is refused before copyOver runs, and the caller gets false.
bool saveCopy(const QString& source, const QString& target)
{
    return !source.isEmpty() && !samePath(source, target) && SaveCopy::copyOver(source, target, {});
}

bool showInFolder(const QString& path)
{
    const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
#ifdef Q_OS_WIN
    return QProcess::startDetached(QStringLiteral("explorer.exe"), {QStringLiteral("/select,"), native});
#else
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(native).toString()} << QString();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Waits at most 3 seconds. With no session bus or an error reply, xdg-open is started on
        // the folder, without selecting the file.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QFileInfo(native).absolutePath()});
#endif
}

} // namespace Sheet
