/*
 * Stores outgoing mails as files and reads them back. Each mail is a readable .eml and a .json
 * sidecar with the same stem; list returns the sidecars in name order, which the padded stems make
 * the order of sending. The folder itself is the only record, so mails outlast the process.
 */
#include "server/mail.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "server/http.h"

namespace {

// Writes beside the target and renames, so a reader sees a whole file or none. A short write
// counts as failure, and the temporary file is then removed.
bool writeFile(const std::string& path, const std::string& data)
{
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, data.data(), data.size()) == ssize_t(data.size()) && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when writing
    // failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// A file still being written ends in ".json.tmp" and is not matched. A missing folder gives an
// empty list.
std::vector<std::string> sidecars(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0)
                names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

bool Outbox::write(const Mail& m, int64_t nowMs)
{
    ::mkdir(m_dir.c_str(), 0700);
    char stem[64];
    // Time 1700000000000 with sequence 7 and kind "reset" gives "1700000000000-000007-reset". The
    // sequence separates mails sent in the same millisecond.
    std::snprintf(stem, sizeof stem, "%013lld-%06d-", static_cast<long long>(nowMs), ++m_seq);
    const std::string base = m_dir + "/" + stem + m.kind;

    const std::string eml = "To: " + m.to + "\nSubject: " + m.subject
                            + "\nContent-Type: text/plain; charset=utf-8\n\n" + m.body + "\n";
    // The sidecar follows only once the mail is stored, so a listed mail has its .eml.
    if (!writeFile(base + ".eml", eml))
        return false;
    QJsonObject side;
    side.insert(QStringLiteral("to"), http::toQ(m.to));
    side.insert(QStringLiteral("kind"), http::toQ(m.kind));
    side.insert(QStringLiteral("link"), http::toQ(m.link));
    side.insert(QStringLiteral("expiry"), qint64(m.expiry));
    side.insert(QStringLiteral("subject"), http::toQ(m.subject));
    side.insert(QStringLiteral("sent"), qint64(nowMs));
    return writeFile(base + ".json", http::compact(side));
}

QJsonArray Outbox::list() const
{
    QJsonArray out;
    for (const std::string& n : sidecars(m_dir)) {
        FILE* f = std::fopen((m_dir + "/" + n).c_str(), "rbe");
        if (!f)
            continue;
        std::string text;
        char buf[4096];
        size_t k;
        while ((k = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, k);
        std::fclose(f);
        bool ok = false;
        const QJsonObject o = http::parseObject(text, &ok);
        if (ok)
            out.append(o);
    }
    return out;
}

void Outbox::clear() const
{
    // Names are collected first, because deleting during readdir leaves it unspecified which
    // entries still appear.
    if (DIR* d = ::opendir(m_dir.c_str())) {
        std::vector<std::string> names;
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            auto ends = [&](const char* x) {
                const std::string t = x;
                return n.size() > t.size() && n.compare(n.size() - t.size(), t.size(), t) == 0;
            };
            if (ends(".eml") || ends(".json") || ends(".tmp"))
                names.push_back(n);
        }
        ::closedir(d);
        for (const auto& n : names)
            ::unlink((m_dir + "/" + n).c_str());
    }
}
