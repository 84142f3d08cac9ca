#include "access/shareddatafolder.h"

#include "access/foldersecurity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace rof2 {

SharedDataFolder SharedDataFolder::Prepare(const QString& pathIn) {
    const QString path = QDir::cleanPath(pathIn);
    const QByteArray native = QFile::encodeName(path);
    SharedDataFolder result;
    if (QFileInfo(path).isDir()) {
        QString text;
        TVexSecurity security(path);
        // A list that cannot be read counts as one without the grant.
        const bool read =
            security.ObjectGetSecurityDescriptorAsString(TVexSecurity::kBothLists, &text);
        if (read && TVexSecurity::GrantsGroup(text))
            return result;
        result.outcome = Outcome::NotGranted;
        result.error = security.error();
        // An empty folder made by hand goes, so that a start with the rights makes it anew with
        // the grant; one holding files stays (a failure to remove is no matter).
        ::rmdir(native.constData());
        return result;
    }
    // Only the folder itself, as an administrator's start would make it: a missing parent (a
    // disk not mounted) is not made up.
    if (::mkdir(native.constData(), 0770) != 0) {
        result.outcome = Outcome::CannotCreate;
        result.error = TVexSecurity::SystemMessage(errno);
        return result;
    }
    TVexSecurity security(path);
    if (!security.ObjectSetAllowAllForEveryOne()) {
        result.outcome = Outcome::GrantFailed;
        result.error = security.error();
        // Not left behind without its grant: the next start with the rights tries again.
        ::rmdir(native.constData());
        return result;
    }
    result.outcome = Outcome::Created;
    return result;
}

} // namespace rof2
