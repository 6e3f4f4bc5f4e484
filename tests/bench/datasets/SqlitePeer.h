// SQLite in memory as the peer of the dataset benchmarks: one table with a key
// and a value column and an index on the key, driven through prepared
// statements, the way a C++ program would keep a sorted in-memory table.
#pragma once
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

class SqlitePeer {
public:
    // Text keys compare without case (NOCASE), as the dataset's view does.
    explicit SqlitePeer(bool textKey) : textKey_(textKey) {
        Check(sqlite3_open(":memory:", &db_));
        Exec(textKey ? "CREATE TABLE t(key TEXT COLLATE NOCASE, value INTEGER)" : "CREATE TABLE t(key INTEGER, value INTEGER)");
        Exec("CREATE INDEX t_key ON t(key)");
        insert_ = Prepare("INSERT INTO t(key, value) VALUES(?, ?)");
        locate_ = Prepare("SELECT rowid FROM t WHERE key = ? LIMIT 1");
        lookup_ = Prepare("SELECT value FROM t WHERE key = ? LIMIT 1");
        scan_ = Prepare("SELECT key FROM t ORDER BY key");
    }
    ~SqlitePeer() {
        for (sqlite3_stmt* s : {insert_, locate_, lookup_, scan_}) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    SqlitePeer(const SqlitePeer&) = delete;
    SqlitePeer& operator=(const SqlitePeer&) = delete;

    void Begin() { Exec("BEGIN"); }
    void Commit() { Exec("COMMIT"); }
    void Clear() { Exec("DELETE FROM t"); }

    void Post(int key, int value) {
        sqlite3_bind_int(insert_, 1, key);
        sqlite3_bind_int(insert_, 2, value);
        Step(insert_, SQLITE_DONE);
        sqlite3_reset(insert_);
    }
    void Post(const std::u16string& key, int value) {
        sqlite3_bind_text16(insert_, 1, key.data(), static_cast<int>(2 * key.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert_, 2, value);
        Step(insert_, SQLITE_DONE);
        sqlite3_reset(insert_);
    }

    template <typename Key>
    bool Locate(const Key& key) {
        Bind(locate_, key);
        bool found = sqlite3_step(locate_) == SQLITE_ROW;
        sqlite3_reset(locate_);
        return found;
    }
    template <typename Key>
    int Lookup(const Key& key) {
        Bind(lookup_, key);
        int value = sqlite3_step(lookup_) == SQLITE_ROW ? sqlite3_column_int(lookup_, 0) : -1;
        sqlite3_reset(lookup_);
        return value;
    }
    // Every key in index order; returns how many rows it read.
    size_t Scan(long long& sum) {
        size_t rows = 0;
        while (sqlite3_step(scan_) == SQLITE_ROW) {
            sum += textKey_ ? sqlite3_column_bytes16(scan_, 0) : sqlite3_column_int(scan_, 0);
            ++rows;
        }
        sqlite3_reset(scan_);
        return rows;
    }
    // Rebuilds the index from the table: the peer of a refresh.
    void Reindex() { Exec("REINDEX t_key"); }

private:
    void Bind(sqlite3_stmt* s, int key) { sqlite3_bind_int(s, 1, key); }
    void Bind(sqlite3_stmt* s, const std::u16string& key) {
        sqlite3_bind_text16(s, 1, key.data(), static_cast<int>(2 * key.size()), SQLITE_STATIC);
    }
    void Check(int rc) {
        if (rc != SQLITE_OK) Die(rc);
    }
    void Step(sqlite3_stmt* s, int expected) {
        int rc = sqlite3_step(s);
        if (rc != expected) Die(rc);
    }
    [[noreturn]] void Die(int rc) {
        std::fprintf(stderr, "sqlite: %d %s\n", rc, db_ ? sqlite3_errmsg(db_) : "");
        std::exit(1);
    }
    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s: %s\n", sql, error ? error : "");
            std::exit(1);
        }
    }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        Check(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr));
        return s;
    }

    sqlite3* db_ = nullptr;
    bool textKey_;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* locate_ = nullptr;
    sqlite3_stmt* lookup_ = nullptr;
    sqlite3_stmt* scan_ = nullptr;
};

} // namespace bench
