#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace rof2 {

// The settings file format: "[Section]" lines followed by "key=value" lines, read and written
// the way the old profile functions did. QSettings cannot serve here: it reorders keys,
// escapes backslashes and cannot read the CP1251 files users bring along.
//
// Sections, keys, comments and blank lines are kept in the order read; written keys replace
// their value in place and new keys go after the last key of their section. Section and key
// names match case-insensitively.
//
// Encoding: a file that begins with a UTF-16 or UTF-32 byte-order mark is read and written
// back in that encoding (a text editor on the old platform saves "Unicode" that way); any
// other file is read as UTF-8, or as CP1251 when it is not valid UTF-8, and written as UTF-8
// (with its byte-order mark when it had one). Byte-order marks repeated at the start, as some
// tools leave them, count as one.
class IniFile {
public:
    enum class Encoding { Utf8, Utf8WithBom, Cp1251, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

    // At most this many characters of a value are read.
    static constexpr qsizetype kMaxValueLength = 2047;

    IniFile() = default;
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    // Reads the file. A missing file is no error: the contents are simply empty. Returns false
    // (contents empty, systemError() set) only when the file exists but cannot be read.
    bool load();
    // Replaces the contents with the text in bytes.
    void parse(const QByteArray& bytes);
    // The contents as text in UTF-8, whatever the file's encoding.
    QByteArray toUtf8() const;
    // The contents as they are written: in the encoding the file was read in.
    QByteArray encoded() const;
    Encoding encoding() const { return encoding_; }

    // Writes the whole file at once (write to a temporary file, make sure every byte reached
    // the disk, then rename), so a crash or a full disk never leaves half a file or an empty
    // one: on any failure the old file stays as it was. On failure errorString() holds the
    // message for the user, "Unable to write to <path>", and systemError() the reason.
    // The file is the user's own: it is written readable and writable by its owner only.
    bool save();
    // A file of a folder that every user of the computer shares: written readable and
    // writable by its owner and its group (the folder's access list gives it to the users).
    void setSharedWithGroup(bool shared) { shared_ = shared; }
    const QString& errorString() const { return errorString_; }
    const QString& systemError() const { return systemError_; }

    QStringList sections() const;
    QStringList keys(const QString& section) const;
    bool contains(const QString& section, const QString& key) const;

    // Readers return the default when the section or key is missing; integers and booleans
    // also when the value is not a valid integer. A boolean is any non-zero integer.
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Integers are written in decimal, booleans as "1" or "0". Line breaks inside a string
    // become spaces (they would otherwise start a new line of the file), and a string that
    // would lose characters on reading (outer blanks or quotes) is written between quotes.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    // Decimal, or hexadecimal after "$", "0x" or "0X", with an optional sign; the whole text
    // must be the number. Hexadecimal takes up to 32 bits (FFFFFFFF is -1).
    static std::optional<int> parseInteger(QStringView text);
    // UTF-16 or UTF-32 after their byte-order mark; else UTF-8 or, when the bytes are not
    // valid UTF-8, CP1251. Leading byte-order marks are dropped, however many there are.
    static QString decode(const QByteArray& bytes, Encoding* found = nullptr);

private:
    struct Line {
        QString text; // as read, or as it will be written
        QString key;  // set for key lines only
        QString value;
        bool isKey = false;
    };
    struct Section {
        QString name;
        bool hasHeader = false; // false only for lines before the first section
        QString header;
        std::vector<Line> lines;
    };

    QString text() const;
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    static const Line* findKey(const Section& section, const QString& key);
    const Line* find(const QString& section, const QString& key) const;

    QString path_;
    std::vector<Section> sections_;
    bool shared_ = false;
    bool crlf_ = false; // keep the line ends of a file brought from the old platform
    Encoding encoding_ = Encoding::Utf8;
    QString errorString_;
    QString systemError_;
};

} // namespace rof2
