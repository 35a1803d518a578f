// A stand-in for the recognition helper whose behaviour the tests choose:
//
//   fake-ocr [--hello TEXT] [--delay MS] [--late] [--replies FILE] [--log FILE]
//
// --hello   what it prints at start ("\n" and "\r" are decoded; default a ready line)
// --delay   waits this long before the hello, and logs "early" if a request came first
// --eager   prints the first reply together with the hello, in one write, before
//           the request comes
// --replies one token per request, in order (an empty reading once they run out):
//             SIZE          a word whose text is the image's size, of a tenth its height
//             SPLIT:<line>  the line in two writes, 100 ms apart
//             CRLF:<line>   the line ended by a carriage return and a line feed
//             BYE:<line>    the line, then exit
//             CRASH         abort
//             HANG          never answer
//             anything else is written as it stands
// --log     appends "start", "req <path> <w>x<h>" per request and "end" on an empty line

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QThread>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

QString logPath;

void logLine(const QString& s)
{
    if (logPath.isEmpty())
        return;
    QFile f(logPath);
    if (f.open(QIODevice::Append))
        f.write(s.toUtf8() + '\n');
}

void out(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QByteArray decode(QByteArray s)
{
    return s.replace("\\n", "\n").replace("\\r", "\r");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QByteArray hello = R"({"ready":true,"max":2600,"lang":"fake"})" "\n";
    int delay = 0;
    bool eager = false;
    QList<QByteArray> replies;
    const QStringList a = app.arguments();
    for (qsizetype i = 1; i < a.size(); ++i) {
        if (a[i] == "--eager") {
            eager = true;
        } else if (i + 1 == a.size()) {
            break;
        } else if (a[i] == "--hello") {
            hello = decode(a[++i].toUtf8());
        } else if (a[i] == "--delay") {
            delay = a[++i].toInt();
        } else if (a[i] == "--replies") {
            QFile f(a[++i]);
            if (f.open(QIODevice::ReadOnly))
                replies = f.readAll().split('\n');
            while (!replies.isEmpty() && replies.last().isEmpty())
                replies.removeLast();
        } else if (a[i] == "--log") {
            logPath = a[++i];
        }
    }
    logLine("start");

    if (delay > 0) {
        QThread::msleep(ulong(delay));
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) > 0)
            logLine("early");
    }
    if (eager && !replies.isEmpty())
        hello += replies.takeFirst() + '\n';
    out(hello);
    if (hello.contains("no-engine"))
        return 1;

    std::string line;
    while (std::getline(std::cin, line)) {
        const QString path = QString::fromStdString(line).trimmed();
        if (path.isEmpty()) {
            logLine("end");
            return 0;
        }
        const QSize size = QImageReader(path).size();
        logLine(QStringLiteral("req %1 %2x%3").arg(path).arg(size.width()).arg(size.height()));
        QByteArray r = replies.isEmpty() ? QByteArray(R"({"lines":[]})") : replies.takeFirst();
        if (eager) {
            eager = false;
            continue;
        }
        if (r == "SIZE") {
            r = QStringLiteral(R"({"lines":[[{"t":"%1x%2","x":0,"y":0,"w":50,"h":%3}]]})")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(size.height() / 10.0)
                    .toUtf8();
        }
        if (r == "CRASH")
            std::abort();
        if (r == "HANG") {
            for (;;)
                QThread::sleep(1);
        }
        if (r.startsWith("SPLIT:")) {
            r = r.mid(6) + '\n';
            out(r.left(r.size() / 2));
            QThread::msleep(100);
            out(r.mid(r.size() / 2));
            continue;
        }
        if (r.startsWith("CRLF:")) {
            out(r.mid(5) + "\r\n");
            continue;
        }
        if (r.startsWith("BYE:")) {
            out(r.mid(4) + '\n');
            return 0;
        }
        out(r + '\n');
    }
    return 0;
}
