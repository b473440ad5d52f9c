// Build step: runs the schema file into a fresh SQLite file (the template catalogue).
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// The schema is read before the output is touched, so an unreadable one leaves an earlier output
// in place. Returns 2 for wrong arguments and 1 for any failure reported after that.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s SCHEMA.sql OUT.db\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream sql;
    sql << in.rdbuf();
    if (!in)
    {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // sqlite3_open would open an existing file with its tables, and the schema would then run on
    // top of them.
    std::remove(argv[2]);
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK)
    {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK)
        std::fprintf(stderr, "schema: %s\n", err ? err : "?");
    sqlite3_free(err);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}
