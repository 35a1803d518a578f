#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

// Failed sign-ins cost time. A key (a user name, a client address) gets `free` failures;
// after that every attempt waits for a delay that doubles with each further failure, up
// to a ceiling. A success clears the key. Times are the service's milliseconds.
class Throttle
{
public:
    Throttle(int free, int64_t firstMs, int64_t maxMs);

    // Milliseconds until the key may try again; 0 when it may now.
    int64_t wait(const std::string& key, int64_t now);
    void failed(const std::string& key, int64_t now);
    void succeeded(const std::string& key);
    void clear();

private:
    struct Entry
    {
        int fails = 0;
        int64_t until = 0;
        int64_t last = 0;
    };
    void prune(int64_t now);

    const int m_free;
    const int64_t m_first, m_max;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_keys;
};
