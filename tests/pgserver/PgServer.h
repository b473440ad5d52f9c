#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A real PostgreSQL server for the tests of this process: its own cluster in
// a temporary folder, reached only through a unix socket in that folder.
// Started on first use, stopped (and its folder removed) when the test
// program ends. Run as root, the server runs as an unprivileged user (it
// refuses root). The server dies with the test process, so a crashed test
// leaves no server running.
namespace pgtest
{
class Server
{
public:
    // The server of this process, started if it is not running.
    static Server& Get();
    // The same, never started here.
    static Server& Instance();

    bool Running() const { return m_pid > 0; }
    // Why the server could not be started (empty when it runs).
    const std::string& Error() const { return m_error; }

    // A connection URI for database db as the cluster's own user.
    std::string Uri(const std::string& db) const;

    // Runs SQL on the maintenance database; false with the server's message.
    bool Exec(const std::string& sql, std::string* error = nullptr) const;

    // Stops the server (fast shutdown: sessions are ended) and starts it
    // again on the same cluster and socket: for tests of a server that goes
    // away. Start() is a no-op while it runs.
    void Stop();
    bool Start();

    // Ends the server and removes its folder (the test program's end).
    void Shutdown();

private:
    Server() = default;
    bool Prepare();

    std::string m_bin;    // the PostgreSQL programs' folder
    std::string m_folder; // cluster, socket and log
    std::string m_user;   // the system user the server runs as (empty: this one)
    std::string m_error;
    long m_pid = 0;
};

// A fresh, empty database on the process's server, dropped at its end.
class Database
{
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool Ok() const { return !m_name.empty(); }
    const std::string& Name() const { return m_name; }
    std::string Uri() const;
    // Runs SQL on this database; false with the server's message.
    bool Exec(const std::string& sql, std::string* error = nullptr) const;

private:
    std::string m_name;
};

// Fixture base: a fresh database per test. A server that cannot be started
// fails the test with the reason (the server is part of what is tested).
class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Uri() const;

    std::unique_ptr<Database> m_database;
};
}
