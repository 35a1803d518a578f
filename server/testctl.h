#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
struct Request;
}

// State behind the test-mode control endpoint: injected faults, the request log and the
// count of photo downloads running at once. Only used when the service runs with
// --test-mode.
class TestState
{
public:
    struct Fault
    {
        int status = 0;           // 0: no status reply (only a delay, or a drop)
        std::string body = "json"; // "json", "html" or "empty"
        std::string error;        // "error" text of a JSON body
        QJsonObject json;         // whole JSON body, when given
        int delayMs = 0;
        bool drop = false;        // close the connection without any reply
    };

    void addFault(const std::string& key, int count, const Fault& f);
    std::optional<Fault> takeFault(const std::string& key);
    void clearFaults();

    // Request log: one entry per request, begun before the handler runs and completed
    // before its reply is written, so a client that has its reply finds it logged.
    int64_t logBegin(const httplib::Request& req, const std::string& action);
    void logParts(int64_t id, const QJsonArray& parts);
    void logStatus(int64_t id, int status);
    QJsonArray log() const;
    void clearLog();

    // Photo downloads in progress, and the most seen at once.
    class Download
    {
    public:
        explicit Download(TestState& s);
        ~Download();
        Download(const Download&) = delete;
        Download& operator=(const Download&) = delete;

    private:
        TestState& m_s;
    };
    QJsonObject downloads() const;
    void resetDownloads();

    std::atomic<int64_t> clockShiftMs{0};

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::deque<Fault>> m_faults;
    std::deque<std::pair<int64_t, QJsonObject>> m_log;
    int64_t m_nextLog = 1;
    std::atomic<int> m_current{0};
    std::atomic<int> m_max{0};
};
