#pragma once

#include <QString>

namespace rof2 {

// The machine-wide data folder at start-up: every user of the computer must be able to
// create and change files in it, also when an administrator made it. The first start with
// the rights to (the package's post-installation script, run as root) makes the folder and
// opens it to the users' group (TVexSecurity's grant); every later start checks the grant.
//
// Only that folder is opened: the program's own folder stays writable by root alone, since
// anyone who could write there could replace the program.
struct SharedDataFolder {
    enum class Outcome {
        Ready,        // the folder is there and grants the group
        Created,      // it was missing: made and granted now
        CannotCreate, // missing, and this process may not make it (error: why)
        NotGranted,   // there without the grant, or its lists could not be read (error: the
                      // read's text); removed when it was empty
        GrantFailed,  // made now, but the grant failed (error: the wrapped text)
    };
    Outcome outcome = Outcome::Ready;
    QString error;

    bool ok() const { return outcome == Outcome::Ready || outcome == Outcome::Created; }

    // Checks, or makes and grants, the folder `path`.
    static SharedDataFolder Prepare(const QString& path);
};

} // namespace rof2
