#pragma once
// The address of a database server as the installation names it:
//
//   postgresql://host[:port]/name?user=NAME[&sslmode=MODE]
//
// Read strictly: every part is checked against the characters it may hold, and anything
// else (a password in the address, unknown parameters, spaces, quotes) is refused with a
// reason. The parts are handed to the driver one by one, never pasted into a connection
// string. The password is not part of the address: it is the installation's table password.
#include <QString>

#include <optional>

namespace rof2 {

struct ServerAddress {
    static constexpr int kDefaultPort = 5432;

    QString host; // a name, an IPv4 address or an IPv6 address (without its brackets)
    int port = kDefaultPort;
    QString database;
    QString user;
    QString sslMode; // empty: the driver's default

    // Whether `text` names a server at all (and not a folder): it starts with the scheme.
    static bool IsServerUrl(const QString& text);
    // The address, or nothing with the reason (Russian) in `problem`.
    static std::optional<ServerAddress> Parse(const QString& url, QString* problem = nullptr);
    // The address as a user may see it: the parts as read, never a password.
    QString ToString() const;
};

} // namespace rof2
