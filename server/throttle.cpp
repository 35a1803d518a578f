/*
 * Keeps a failure count and a blocked-until time per key, all under one mutex. wait only reads
 * them, so the caller has to report each attempt's outcome through failed or succeeded.
 */
#include "server/throttle.h"

#include <algorithm>

namespace {

// A key nobody failed with for a day starts afresh.
constexpr int64_t FORGET_MS = 24LL * 3600 * 1000;
constexpr size_t PRUNE_AT = 10000;

} // namespace

Throttle::Throttle(int free, int64_t firstMs, int64_t maxMs)
    : m_free(free), m_first(firstMs), m_max(maxMs)
{
}

int64_t Throttle::wait(const std::string& key, int64_t now)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_keys.find(key);
    if (it == m_keys.end() || now - it->second.last > FORGET_MS)
        return 0;
    return std::max<int64_t>(0, it->second.until - now);
}

void Throttle::failed(const std::string& key, int64_t now)
{
    std::lock_guard lock(m_mutex);
    if (m_keys.size() >= PRUNE_AT)
        prune(now);
    Entry& e = m_keys[key];
    if (now - e.last > FORGET_MS)
        e = Entry{};
    e.last = now;
    ++e.fails;
    if (e.fails < m_free)
        return;
    // With free 5 and first 1000, the fifth failure sets 1000 ms and the seventh 4000 ms, if the
    // ceiling allows. The cap of 30 bounds the shift, which would otherwise overflow after many
    // failures.
    const int doublings = std::min(e.fails - m_free, 30);
    e.until = now + std::min(m_max, m_first << doublings);
}

void Throttle::succeeded(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    m_keys.erase(key);
}

void Throttle::clear()
{
    std::lock_guard lock(m_mutex);
    m_keys.clear();
}

// Expects the mutex to be held already, as failed does; std::mutex must not be locked twice by one
// thread.
void Throttle::prune(int64_t now)
{
    std::erase_if(m_keys, [now](const auto& kv) { return now - kv.second.last > FORGET_MS; });
}
