/*
 * Holds in memory what a test run injects and observes: faults queued per key, a bounded request
 * log and a gauge of concurrent downloads. One mutex guards the faults and the log, while the
 * download counters are atomics updated outside it. The id returned by logBegin is what logParts
 * and logStatus need to complete that entry.
 */
#include "server/testctl.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "server/http.h"

namespace {

constexpr size_t LOG_CAP = 5000;

} // namespace

// A count of zero or less leaves an empty queue under the key, which takeFault treats as no fault.
void TestState::addFault(const std::string& key, int count, const Fault& f)
{
    std::lock_guard<std::mutex> g(m_mutex);
    auto& q = m_faults[key];
    for (int i = 0; i < count; ++i)
        q.push_back(f);
}

// Each call uses up one queued fault, oldest first: after a count of 2, two calls return it and
// the third returns nothing.
std::optional<TestState::Fault> TestState::takeFault(const std::string& key)
{
    std::lock_guard<std::mutex> g(m_mutex);
    const auto it = m_faults.find(key);
    if (it == m_faults.end() || it->second.empty())
        return std::nullopt;
    Fault f = it->second.front();
    it->second.pop_front();
    return f;
}

void TestState::clearFaults()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_faults.clear();
}

int64_t TestState::logBegin(const httplib::Request& req, const std::string& action)
{
    QJsonObject e;
    e.insert(QStringLiteral("method"), http::toQ(req.method));
    e.insert(QStringLiteral("path"), http::toQ(req.path));
    e.insert(QStringLiteral("action"), http::toQ(action));
    // Query keys of the protocol, never the tokens of mail links.
    QJsonObject query;
    // A repeated key keeps its last value, because insert overwrites.
    for (const auto& [k, v] : req.params)
        query.insert(http::toQ(k), k == "t" ? QStringLiteral("***") : http::toQ(v));
    e.insert(QStringLiteral("query"), query);
    const size_t q = req.target.find('?');
    if (req.path == "/app_api.php" && q != std::string::npos)
        e.insert(QStringLiteral("rawQuery"), http::toQ(req.target.substr(q + 1)));
    QJsonObject headers;
    for (const auto& [k, v] : req.headers) {
        std::string name = k;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = v;
        // The scheme stays readable, so "Bearer abc" is logged as "Bearer ***".
        if (name == "authorization")
            value = value.substr(0, value.find(' ')) + (value.find(' ') != std::string::npos ? " ***" : "");
        if (name == "cookie")
            value = "***";
        headers.insert(http::toQ(name), http::toQ(value));
    }
    e.insert(QStringLiteral("headers"), headers);
    e.insert(QStringLiteral("parts"), QJsonArray());
    e.insert(QStringLiteral("status"), 0);

    std::lock_guard<std::mutex> g(m_mutex);
    const int64_t id = m_nextLog++;
    m_log.emplace_back(id, e);
    // Entries are in id order, so the front is the oldest; a late update to a dropped id finds no
    // match and changes nothing.
    if (m_log.size() > LOG_CAP)
        m_log.pop_front();
    return id;
}

void TestState::logParts(int64_t id, const QJsonArray& parts)
{
    std::lock_guard<std::mutex> g(m_mutex);
    for (auto& [k, e] : m_log)
        if (k == id)
            e.insert(QStringLiteral("parts"), parts);
}

void TestState::logStatus(int64_t id, int status)
{
    std::lock_guard<std::mutex> g(m_mutex);
    // Searches from the newest end, where a request still in progress is likely to be.
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it)
        if (it->first == id) {
            it->second.insert(QStringLiteral("status"), status);
            return;
        }
}

QJsonArray TestState::log() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    QJsonArray out;
    for (const auto& [k, e] : m_log)
        out.append(e);
    return out;
}

void TestState::clearLog()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_log.clear();
}

TestState::Download::Download(TestState& s) : m_s(s)
{
    const int now = ++m_s.m_current;
    int seen = m_s.m_max.load();
    // A failed exchange reloads seen, so the loop stops once this count is stored or another
    // thread has recorded one at least as high.
    while (now > seen && !m_s.m_max.compare_exchange_weak(seen, now)) {
    }
}

TestState::Download::~Download()
{
    --m_s.m_current;
}

QJsonObject TestState::downloads() const
{
    QJsonObject o;
    o.insert(QStringLiteral("current"), m_current.load());
    o.insert(QStringLiteral("max"), m_max.load());
    return o;
}

void TestState::resetDownloads()
{
    // With 2 downloads still running the peak restarts at 2, not 0.
    m_max = m_current.load();
}
