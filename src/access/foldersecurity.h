#pragma once

#include <QString>

namespace rof2 {

// The access lists of one file or folder, read and written in their text form: one entry a
// line as getfacl prints them and setfacl takes them ("user::rwx", "group:users:rwx",
// "mask::rwx", ...), the entries of a folder's default list (what files and folders made in
// it later inherit) prefixed with "default:".
//
// An object lives for one operation. Every operation either succeeds or returns false with
// error() set to a text that names the failing operation and the failing system call, joined
// by " -> ", then the system's message and once, at the end, the kind of error:
//   "ObjectSetAllowAllForEveryOne -> ObjectSetSecurityDescriptorFromString -> acl_set_file ->
//    Operation not permitted <# Exception #>"
// The start-up shows such a text as it is, so that a support call can tell which step failed.
class TVexSecurity {
public:
    // Which lists an operation reads or writes.
    enum Part : unsigned {
        AccessList = 1,  // the object's own list
        DefaultList = 2, // a folder's list for what is made in it later
    };
    using Parts = unsigned;
    static constexpr Parts kBothLists = AccessList | DefaultList;

    // The group every ordinary account of a Debian system belongs to. The shared data folder
    // is opened to it rather than to every account of the system, so that service accounts
    // (a web server, a print spooler) never get at the records.
    static const QString kGrantGroup;
    // What the grant writes: the group may read, write, create and delete in the folder and,
    // through the default list, in every file and folder made in it later (the database, its
    // journal, the settings file). The owner keeps full rights; the owning group and other
    // accounts get none.
    static const QString kGrantText;
    // The kind of error named at the end of every error text.
    static const QString kErrorKind;

    explicit TVexSecurity(QString objectName);

    const QString& objectName() const { return objectName_; }

    // The lists chosen by `parts`, as text (access list first, then the default list).
    bool ObjectGetSecurityDescriptorAsString(Parts parts, QString* text);
    // Replaces the lists chosen by `parts` with the entries of `text` (the other list of the
    // text is ignored). A default list with no entries removes the folder's default list.
    bool ObjectSetSecurityDescriptorFromString(const QString& text, Parts parts);
    // Writes kGrantText to both lists. Only the owner of the object (or root) may.
    bool ObjectSetAllowAllForEveryOne();

    const QString& error() const { return error_; }

    // Whether a text of ObjectGetSecurityDescriptorAsString() shows the grant: the group
    // has read, write and search rights (after the mask) in the folder's own list, in its
    // default list, or in both.
    static bool GrantsGroup(const QString& text, const QString& group = kGrantGroup);

    // `operation` + " -> " + `inner`, and the kind of error once at the very end.
    static QString WrapError(const QString& operation, const QString& inner);
    // The system's message for an error number, without trailing blanks, control characters
    // and full stops.
    static QString SystemMessage(int error);

private:
    QString objectName_;
    QString error_;
};

} // namespace rof2
