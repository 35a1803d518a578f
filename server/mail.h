#pragma once

#include <QJsonArray>

#include <atomic>
#include <cstdint>
#include <string>

// There is no mail server: each mail becomes a file in the outbox folder, with a JSON
// sidecar (to, kind, link, expiry) that people and tests read.
struct Mail
{
    std::string to;
    std::string kind; // "verify", "reset" or "email"
    std::string subject;
    std::string body;
    std::string link;
    int64_t expiry = 0; // ms since the epoch
};

class Outbox
{
public:
    void setDir(const std::string& dir) { m_dir = dir; }
    const std::string& dir() const { return m_dir; }

    // Writes the mail and then its sidecar, each under a temporary name first.
    bool write(const Mail& m, int64_t nowMs);
    QJsonArray list() const; // every sidecar, oldest first
    void clear() const;

private:
    std::string m_dir;
    std::atomic<int> m_seq{0};
};
