#pragma once
// Every store test runs on a fresh program folder: TARNWICK_HOME points at a new temporary
// folder that is removed afterwards, and the process-wide stores are closed before and after.
#include "support/TestEnv.h"

#include "store/TStores.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace tarnwick::test {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        CloseAllStores();
        Home = MakeTempDir("tarnwick-store-");
        setenv("TARNWICK_HOME", Home.c_str(), 1);
    }
    void TearDown() override {
        CloseAllStores();
        std::error_code ec;
        std::filesystem::remove_all(Home, ec);
    }
    std::string DbPath(const std::string& name) const { return Home + "/DB/" + name; }

    // Raw SQL on a file, outside the store layer (fixtures of older releases, checks of what is
    // stored at rest).
    static void RawExec(const std::string& file, const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        const std::string message = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }
    // The rows of a query, each as its columns' texts ("<null>" for NULL, "<blob:N>" for blobs).
    static std::vector<std::vector<std::string>> RawQuery(const std::string& file, const std::string& sql) {
        std::vector<std::vector<std::string>> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return rows;
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    switch (sqlite3_column_type(st, i)) {
                    case SQLITE_NULL:
                        row.push_back("<null>");
                        break;
                    case SQLITE_BLOB:
                        row.push_back("<blob:" + std::to_string(sqlite3_column_bytes(st, i)) + ">");
                        break;
                    case SQLITE_INTEGER:
                        row.push_back("int:" + std::to_string(sqlite3_column_int64(st, i)));
                        break;
                    default:
                        row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
                    }
                }
                rows.push_back(std::move(row));
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }

    std::string Home;
};

} // namespace tarnwick::test
