/*
 * Reads and writes the POSIX access lists of one file or folder through libacl in their
 * getfacl-style text form, and checks whether such a text gives a group full rights. Reading turns
 * each chosen list into text, with every default entry prefixed by "default:", and joins the
 * lists. Writing splits a text into access and default entries, dropping comments and blank lines,
 * and hands each part to libacl, the default list first. A failing libacl call becomes its name
 * plus the system message; WrapError then prefixes each enclosing operation and ends the text once
 * with the error kind. Each read or write clears error_ first, so it holds only the last failure.
 */
#include "access/foldersecurity.h"

#include <QFile>
#include <QStringList>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace rof2 {

const QString TVexSecurity::kGrantGroup = QStringLiteral("users");
// Split sorts the "default:" lines of this text into the default list; the mask of rwx keeps the
// entry for users at full rights.
const QString TVexSecurity::kGrantText = QStringLiteral("user::rwx\n"
                                                        "group::---\n"
                                                        "group:users:rwx\n"
                                                        "mask::rwx\n"
                                                        "other::---\n"
                                                        "default:user::rwx\n"
                                                        "default:group::---\n"
                                                        "default:group:users:rwx\n"
                                                        "default:mask::rwx\n"
                                                        "default:other::---");
const QString TVexSecurity::kErrorKind = QStringLiteral("Exception");

namespace {

// Used both to split a text and as the prefix ReadList writes, so the text that is read back
// splits the same way it was written.
const QString kDefaultPrefix = QStringLiteral("default:");
// Once this marker is in an error text, WrapError adds no second kind.
const QString kKindOpen = QStringLiteral(" <# ");

// A system call's failure: its name, " -> " and the system's message for errno.
QString CallFailed(const char* call, int error) {
    return QLatin1String(call) + QStringLiteral(" -> ") + TVexSecurity::SystemMessage(error);
}

// libacl's buffers are freed on every path.
struct AclHolder {
    acl_t acl = nullptr;
    ~AclHolder() {
        if (acl)
            acl_free(acl);
    }
};
struct TextHolder {
    char* text = nullptr;
    ~TextHolder() {
        if (text)
            acl_free(text);
    }
};

// The access entries and the default entries of a text, each as a text libacl reads.
struct SplitText {
    QStringList access;
    QStringList defaults;
};

// Example: "default:group:users:rwx # shared" goes to defaults as "group:users:rwx", and
// "d:mask::rwx" goes there as "mask::rwx".
SplitText Split(const QString& text) {
    SplitText out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        const qsizetype comment = line.indexOf(QLatin1Char('#'));
        if (comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(kDefaultPrefix))
            out.defaults << line.mid(kDefaultPrefix.size());
        else if (line.startsWith(QLatin1String("d:")))
            out.defaults << line.mid(2);
        else
            out.access << line;
    }
    return out;
}

// The read, write and search bits of "rwx", "r-x", "rw" ...; nullopt when it is no such text.
std::optional<unsigned> Permissions(const QString& text) {
    unsigned bits = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('r'))
            bits |= 4;
        else if (c == QLatin1Char('w'))
            bits |= 2;
        else if (c == QLatin1Char('x'))
            bits |= 1;
        else if (c != QLatin1Char('-'))
            return std::nullopt;
    }
    return bits;
}

// Whether one list's entries give `group` all of read, write and search after the mask.
bool ListGrants(const QStringList& entries, const QString& group) {
    std::optional<unsigned> granted;
    unsigned mask = 7; // a list without named entries has no mask
    for (const QString& entry : entries) {
        const QStringList f = entry.split(QLatin1Char(':'));
        if (f.size() != 3)
            continue;
        const QString tag = f[0].trimmed();
        const std::optional<unsigned> bits = Permissions(f[2].trimmed());
        if (!bits)
            continue;
        if ((tag == QLatin1String("group") || tag == QLatin1String("g")) && f[1].trimmed() == group)
            granted = *bits;
        else if (tag == QLatin1String("mask") || tag == QLatin1String("m"))
            mask = *bits;
    }
    return granted && (*granted & mask) == 7;
}

// One list of the object as text, each entry prefixed with `prefix`.
bool ReadList(const QByteArray& path, acl_type_t type, const char* prefix, QString* text,
              QString* error) {
    AclHolder acl;
    acl.acl = acl_get_file(path.constData(), type);
    if (!acl.acl) {
        *error = CallFailed("acl_get_file", errno);
        return false;
    }
    if (acl_entries(acl.acl) == 0) {
        text->clear(); // a folder without a default list
        return true;
    }
    TextHolder t;
    t.text = acl_to_any_text(acl.acl, prefix, '\n', 0);
    if (!t.text) {
        *error = CallFailed("acl_to_any_text", errno);
        return false;
    }
    *text = QString::fromLocal8Bit(t.text);
    return true;
}

// An empty default list deletes the folder's default list instead of going through acl_from_text.
// Every other list is parsed, checked with acl_valid and only then written, so a bad text leaves
// the object's list as it was.
bool WriteList(const QByteArray& path, acl_type_t type, const QStringList& entries,
               QString* error) {
    if (entries.isEmpty() && type == ACL_TYPE_DEFAULT) {
        if (acl_delete_def_file(path.constData()) != 0) {
            *error = CallFailed("acl_delete_def_file", errno);
            return false;
        }
        return true;
    }
    AclHolder acl;
    acl.acl = acl_from_text(entries.join(QLatin1Char('\n')).toLocal8Bit().constData());
    if (!acl.acl) {
        *error = CallFailed("acl_from_text", errno ? errno : EINVAL);
        return false;
    }
    if (acl_valid(acl.acl) != 0) {
        *error = CallFailed("acl_valid", errno ? errno : EINVAL);
        return false;
    }
    if (acl_set_file(path.constData(), type, acl.acl) != 0) {
        *error = CallFailed("acl_set_file", errno);
        return false;
    }
    return true;
}

} // namespace

TVexSecurity::TVexSecurity(QString objectName) : objectName_(std::move(objectName)) {}

QString TVexSecurity::SystemMessage(int error) {
    // Example: a message "Operation not permitted." comes back as "Operation not permitted".
    QString text = QString::fromLocal8Bit(std::strerror(error)).left(255);
    while (!text.isEmpty() &&
           (text.back().isSpace() || text.back().category() == QChar::Other_Control ||
            text.back() == QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Example: WrapError("A", "acl_set_file -> X") gives "A -> acl_set_file -> X <# Exception #>".
// Wrapping that result with "B" only prepends "B -> ".
QString TVexSecurity::WrapError(const QString& operation, const QString& inner) {
    QString text = operation + QStringLiteral(" -> ") + inner;
    // The innermost operation names the kind; the ones around it only add their names.
    if (!inner.contains(kKindOpen))
        text += kKindOpen + kErrorKind + QStringLiteral(" #>");
    return text;
}

bool TVexSecurity::ObjectGetSecurityDescriptorAsString(Parts parts, QString* text) {
    error_.clear();
    // QFile::encodeName gives the name in the local 8-bit encoding that the libacl calls take.
    const QByteArray path = QFile::encodeName(objectName_);
    QString inner;
    QStringList lists;
    QString list;
    // The same `list` string receives both reads; this is why the default list is added below only
    // when its text is non-empty.
    if ((parts & AccessList) && !ReadList(path, ACL_TYPE_ACCESS, nullptr, &list, &inner)) {
        error_ = WrapError(QStringLiteral("ObjectGetSecurityDescriptorAsString"), inner);
        return false;
    }
    if (parts & AccessList)
        lists << list;
    if ((parts & DefaultList) &&
        !ReadList(path, ACL_TYPE_DEFAULT, kDefaultPrefix.toLatin1().constData(), &list, &inner)) {
        error_ = WrapError(QStringLiteral("ObjectGetSecurityDescriptorAsString"), inner);
        return false;
    }
    if ((parts & DefaultList) && !list.isEmpty())
        lists << list;
    // A null `text` makes the call a readability check only.
    if (text)
        *text = lists.join(QLatin1Char('\n'));
    return true;
}

bool TVexSecurity::ObjectSetSecurityDescriptorFromString(const QString& text, Parts parts) {
    error_.clear();
    const QByteArray path = QFile::encodeName(objectName_);
    // Split runs on the whole text even when only one list is written, and the other part is
    // dropped.
    const SplitText split = Split(text);
    QString inner;
    // The default list first: when the access list then fails, the folder's own rights are
    // still the old ones.
    if ((parts & DefaultList) && !WriteList(path, ACL_TYPE_DEFAULT, split.defaults, &inner)) {
        error_ = WrapError(QStringLiteral("ObjectSetSecurityDescriptorFromString"), inner);
        return false;
    }
    if ((parts & AccessList) && !WriteList(path, ACL_TYPE_ACCESS, split.access, &inner)) {
        error_ = WrapError(QStringLiteral("ObjectSetSecurityDescriptorFromString"), inner);
        return false;
    }
    return true;
}

bool TVexSecurity::ObjectSetAllowAllForEveryOne() {
    if (ObjectSetSecurityDescriptorFromString(kGrantText, kBothLists))
        return true;
    // The inner error already names ObjectSetSecurityDescriptorFromString and the call, so the
    // result reads "ObjectSetAllowAllForEveryOne -> ObjectSetSecurityDescriptorFromString -> …".
    error_ = WrapError(QStringLiteral("ObjectSetAllowAllForEveryOne"), error_);
    return false;
}

bool TVexSecurity::GrantsGroup(const QString& text, const QString& group) {
    const SplitText split = Split(text);
    // Either list is enough. A folder whose own list grants the group but whose default list does
    // not still counts as granted.
    return ListGrants(split.access, group) || ListGrants(split.defaults, group);
}

} // namespace rof2
