#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Photo files: one folder per account, each file named by the SHA-256 of its bytes, so no
// name from a request ever reaches the file system. A file is written and synced under a
// temporary name first and moved to its final name before the database refers to it.
class BlobStore
{
public:
    void setRoot(const std::string& root) { m_root = root; }

    // Writes bytes to a new temporary file in the account's folder and syncs it; returns
    // its path, empty on failure.
    std::string stage(int64_t user, const std::string& bytes) const;
    // Gives a staged file its content name and syncs the folder; false on failure.
    bool place(int64_t user, const std::string& staged, const std::string& hashHex) const;
    void discard(const std::string& staged) const;

    bool read(int64_t user, const std::string& hashHex, std::string& bytes) const;
    void remove(int64_t user, const std::string& hashHex) const;
    void removeUser(int64_t user) const;
    void removeAll() const;

    // Deletes temporary files and every file that referenced() does not claim.
    void sweep(const std::function<bool(int64_t user, const std::string& hashHex)>& referenced) const;

private:
    std::string dir(int64_t user) const;
    std::string m_root;
};
