#include "server/db.h"

#include <sqlite3.h>

namespace {

// Runs on each open, hence IF NOT EXISTS throughout; a table that already exists keeps its old
// columns. Deleting a user cascades to items and from there to blobs.
const char* const SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  email TEXT NOT NULL DEFAULT '',
  pw TEXT,
  google_sub TEXT UNIQUE,
  google INTEGER NOT NULL DEFAULT 0,
  verified INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL,
  settings TEXT
);
CREATE TABLE IF NOT EXISTS sessions(
  hash BLOB PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created INTEGER NOT NULL,
  expires INTEGER NOT NULL,
  device TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id);
CREATE TABLE IF NOT EXISTS items(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  meta TEXT NOT NULL,
  UNIQUE(user_id, id)
);
CREATE TABLE IF NOT EXISTS blobs(
  user_id INTEGER NOT NULL,
  item_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  mime TEXT NOT NULL,
  hash TEXT NOT NULL,
  size INTEGER NOT NULL,
  PRIMARY KEY(user_id, item_id, kind),
  FOREIGN KEY(user_id, item_id) REFERENCES items(user_id, id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS blobs_hash ON blobs(user_id, hash);
CREATE TABLE IF NOT EXISTS folders(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  data TEXT NOT NULL,
  UNIQUE(user_id, id)
);
CREATE TABLE IF NOT EXISTS links(
  hash BLOB PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  email TEXT NOT NULL,
  expires INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS mails(
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  email TEXT NOT NULL,
  sent INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS mails_user ON mails(user_id, sent);
CREATE TABLE IF NOT EXISTS nonces(
  nonce TEXT PRIMARY KEY,
  expires INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0,
  signup_hash BLOB,
  signup_used INTEGER NOT NULL DEFAULT 0
);
)sql";

[[noreturn]] void fail(sqlite3* db, const char* what)
{
    throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

} // namespace

Stmt::Stmt(sqlite3* db, std::string_view sql) : m_db(db)
{
    // On failure SQLite leaves m_st null, so nothing leaks although a throwing constructor skips
    // the destructor.
    if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &m_st, nullptr) != SQLITE_OK)
        fail(db, "prepare");
}

Stmt::Stmt(Stmt&& o) noexcept : m_db(o.m_db), m_st(o.m_st)
{
    // Otherwise both objects would finalize the same statement; finalizing null does nothing.
    o.m_st = nullptr;
}

Stmt::~Stmt()
{
    sqlite3_finalize(m_st);
}

Stmt& Stmt::bind(int i, int64_t v)
{
    if (sqlite3_bind_int64(m_st, i, v) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Stmt& Stmt::bind(int i, const std::string& v)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may die before step
    // runs. Parameter numbers start at 1, column numbers at 0.
    if (sqlite3_bind_text(m_st, i, v.data(), int(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Stmt& Stmt::bind(int i, std::nullptr_t)
{
    if (sqlite3_bind_null(m_st, i) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Stmt& Stmt::bindBlob(int i, const std::string& bytes)
{
    if (sqlite3_bind_blob(m_st, i, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

bool Stmt::step()
{
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, "step");
}

// A statement has no effect until it is stepped, so writes built with Db::q need this call.
void Stmt::run()
{
    while (step()) {
    }
}

int64_t Stmt::i64(int col) const
{
    return sqlite3_column_int64(m_st, col);
}

std::string Stmt::text(int col) const
{
    // Reading as a blob with an explicit length keeps embedded zero bytes. NULL and zero-length
    // values both come back empty; isNull tells them apart.
    const auto* p = static_cast<const char*>(sqlite3_column_blob(m_st, col));
    const int n = sqlite3_column_bytes(m_st, col);
    return p ? std::string(p, size_t(n)) : std::string();
}

bool Stmt::isNull(int col) const
{
    // Ask before i64 or text has converted the column, since SQLite leaves the type undefined
    // after a conversion.
    return sqlite3_column_type(m_st, col) == SQLITE_NULL;
}

Db::~Db()
{
    sqlite3_close_v2(m_db);
}

void Db::open(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK)
        fail(m_db, "open");
    // Wait up to 5000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
    // WAL with a full sync on commit: an acknowledged change survives a killed process
    // and a lost power supply.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    // This setting belongs to the connection, not the file; the cascades in SCHEMA depend on it.
    exec("PRAGMA foreign_keys=ON");
    exec(SCHEMA);
}

void Db::exec(const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // Copy the message before freeing SQLite's buffer.
        const std::string msg = err ? err : "exec";
        sqlite3_free(err);
        throw DbError(msg);
    }
}

int64_t Db::lastId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

// Counts rows of the latest INSERT, UPDATE or DELETE, without cascaded ones. A SELECT in between
// leaves the count as it was.
int Db::changes() const
{
    return sqlite3_changes(m_db);
}

Db::Tx::Tx(Db& db) : m_db(db)
{
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not
    // halfway through the work.
    m_db.exec("BEGIN IMMEDIATE");
}

Db::Tx::~Tx()
{
    if (!m_done) {
        // The destructor may run while another exception unwinds; letting a second one out would
        // end the program.
        try {
            m_db.exec("ROLLBACK");
        } catch (const DbError&) { // nothing more to undo
        }
    }
}

void Db::Tx::commit()
{
    m_db.exec("COMMIT");
    // Set only after COMMIT succeeded: if it throws, the destructor still rolls back.
    m_done = true;
}
