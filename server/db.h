#pragma once

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A storage fault: the request fails with a 500 and nothing is half-written.
struct DbError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Raw bytes to bind as a BLOB (hashes of tokens).
struct Blob
{
    std::string bytes;
};

// One prepared statement; values are always bound, never spliced into the SQL.
class Stmt
{
public:
    Stmt(sqlite3* db, std::string_view sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt(Stmt&& o) noexcept;

    Stmt& bind(int i, int64_t v);
    Stmt& bind(int i, int v) { return bind(i, int64_t(v)); }
    Stmt& bind(int i, bool v) { return bind(i, int64_t(v ? 1 : 0)); }
    Stmt& bind(int i, const std::string& v);
    Stmt& bind(int i, const char* v) { return bind(i, std::string(v)); }
    Stmt& bind(int i, std::nullptr_t);
    Stmt& bindBlob(int i, const std::string& bytes);
    Stmt& bind(int i, const Blob& b) { return bindBlob(i, b.bytes); }

    bool step(); // true while a row is available
    void run();  // steps to the end

    int64_t i64(int col) const;
    std::string text(int col) const;
    bool isNull(int col) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};

// The database: one connection, every use under the lock (requests run on many threads).
class Db
{
public:
    Db() = default;
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Opens or creates the file in WAL mode with full sync, and creates the schema.
    void open(const std::string& path);

    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(m_mutex); }

    template <typename... A>
    Stmt q(std::string_view sql, const A&... args)
    {
        Stmt s(m_db, sql);
        int i = 1;
        (s.bind(i++, args), ...);
        return s;
    }
    void exec(const char* sql);
    int64_t lastId() const;
    int changes() const;

    // BEGIN IMMEDIATE on construction; rolled back unless commit() ran.
    class Tx
    {
    public:
        explicit Tx(Db& db);
        ~Tx();
        void commit();
        Tx(const Tx&) = delete;
        Tx& operator=(const Tx&) = delete;

    private:
        Db& m_db;
        bool m_done = false;
    };

private:
    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
};
