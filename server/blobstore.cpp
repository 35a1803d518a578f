/*
 * Stores photo bytes with plain POSIX calls. An upload goes through stage, which writes and syncs
 * a temporary file, and then place, which renames it to its hash, or discard, which drops it.
 * Clean-up works from folder listings, where a missing folder counts as empty. The object holds
 * nothing but the root path, so setRoot has to come first.
 */
#include "server/blobstore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/crypto.h"

namespace {

const char* const STAGE_PREFIX = ".up-";

// Syncing a file covers its contents; a new or renamed entry lasts through a crash only once its
// folder is synced too.
bool syncDir(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

template <typename F>
void eachEntry(const std::string& path, F f)
{
    DIR* d = ::opendir(path.c_str());
    if (!d)
        return;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            f(name);
    }
    ::closedir(d);
}

// The form crypto::hex gives a SHA-256. Staged names begin with a dot, so they fail here and sweep
// deletes them.
bool isHashName(const std::string& n)
{
    if (n.size() != 64)
        return false;
    for (const char c : n)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

std::string BlobStore::dir(int64_t user) const
{
    return m_root + "/" + std::to_string(user);
}

std::string BlobStore::stage(int64_t user, const std::string& bytes) const
{
    ::mkdir(m_root.c_str(), 0700);
    const std::string d = dir(user);
    // Fails harmlessly when the folder exists; the root needs a sync only for a new one.
    if (::mkdir(d.c_str(), 0700) == 0)
        syncDir(m_root);
    const std::string path = d + "/" + STAGE_PREFIX + crypto::hex(crypto::randomBytes(12));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done. Empty input skips
        // it and leaves an empty file.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that it runs even when ok is already false.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

bool BlobStore::place(int64_t user, const std::string& staged, const std::string& hashHex) const
{
    const std::string d = dir(user);
    // rename replaces an existing file in one step, so the same photo stored twice ends as one
    // file.
    if (std::rename(staged.c_str(), (d + "/" + hashHex).c_str()) != 0)
        return false;
    return syncDir(d);
}

void BlobStore::discard(const std::string& staged) const
{
    if (!staged.empty())
        ::unlink(staged.c_str());
}

bool BlobStore::read(int64_t user, const std::string& hashHex, std::string& bytes) const
{
    FILE* f = std::fopen((dir(user) + "/" + hashHex).c_str(), "rbe");
    if (!f)
        return false;
    bytes.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

void BlobStore::remove(int64_t user, const std::string& hashHex) const
{
    ::unlink((dir(user) + "/" + hashHex).c_str());
}

void BlobStore::removeUser(int64_t user) const
{
    const std::string d = dir(user);
    eachEntry(d, [&](const std::string& n) { ::unlink((d + "/" + n).c_str()); });
    ::rmdir(d.c_str());
}

void BlobStore::removeAll() const
{
    eachEntry(m_root, [&](const std::string& n) {
        char* end = nullptr;
        const long long id = std::strtoll(n.c_str(), &end, 10);
        if (*end == '\0')
            removeUser(id);
    });
}

// Staged files go too, so it must not run between a stage and its place.
void BlobStore::sweep(const std::function<bool(int64_t, const std::string&)>& referenced) const
{
    eachEntry(m_root, [&](const std::string& n) {
        char* end = nullptr;
        const long long id = std::strtoll(n.c_str(), &end, 10);
        if (*end != '\0')
            return;
        const std::string d = dir(id);
        eachEntry(d, [&](const std::string& f) {
            if (!isHashName(f) || !referenced(id, f))
                ::unlink((d + "/" + f).c_str());
        });
    });
}
