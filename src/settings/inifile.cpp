#include "settings/inifile.h"

#include "settings/cp1251.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace rof2 {

namespace {

bool isQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

// The value as the old profile functions return it: blanks around it dropped, then one pair
// of matching outer quotes, then cut to the maximum length.
QString readableValue(const QString& raw) {
    QString value = raw.trimmed();
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    if (value.size() > IniFile::kMaxValueLength) {
        qsizetype cut = IniFile::kMaxValueLength;
        // Never leave half of a surrogate pair behind.
        if (value.at(cut - 1).isHighSurrogate()) {
            --cut;
        }
        value.truncate(cut);
    }
    return value;
}

QString writableValue(QString value) {
    value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    const bool losesBlanks = value != value.trimmed();
    const bool losesQuotes =
        value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
    if (losesBlanks || losesQuotes) {
        return u'"' + value + u'"';
    }
    return value;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

bool IniFile::load() {
    sections_.clear();
    crlf_ = false;
    encoding_ = Encoding::Utf8;
    systemError_.clear();
    QFile file(path_);
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        systemError_ = file.errorString();
        return false;
    }
    parse(file.readAll());
    return true;
}

QString IniFile::decode(const QByteArray& bytes, Encoding* found) {
    struct Mark {
        QByteArrayView bytes;
        QStringConverter::Encoding converter;
        Encoding encoding;
    };
    // The four-byte marks first: the UTF-32 LE mark begins with the UTF-16 LE one.
    static const Mark kMarks[] = {
        {QByteArrayView("\xFF\xFE\0\0", 4), QStringConverter::Utf32LE, Encoding::Utf32Le},
        {QByteArrayView("\0\0\xFE\xFF", 4), QStringConverter::Utf32BE, Encoding::Utf32Be},
        {QByteArrayView("\xFF\xFE", 2), QStringConverter::Utf16LE, Encoding::Utf16Le},
        {QByteArrayView("\xFE\xFF", 2), QStringConverter::Utf16BE, Encoding::Utf16Be},
    };
    Encoding encoding = Encoding::Utf8;
    QString text;
    bool marked = false;
    for (const Mark& mark : kMarks) {
        if (bytes.startsWith(mark.bytes)) {
            QStringDecoder decoder(mark.converter, QStringDecoder::Flag::Stateless);
            text = decoder.decode(QByteArrayView(bytes).sliced(mark.bytes.size()));
            encoding = mark.encoding;
            marked = true;
            break;
        }
    }
    if (!marked) {
        // Every leading UTF-8 mark goes, so that a doubled one cannot hide the first line.
        static constexpr QByteArrayView kUtf8Mark("\xEF\xBB\xBF", 3);
        QByteArrayView rest(bytes);
        while (rest.startsWith(kUtf8Mark)) {
            rest = rest.sliced(kUtf8Mark.size());
        }
        encoding = rest.size() < bytes.size() ? Encoding::Utf8WithBom : Encoding::Utf8;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(rest);
        if (utf8.hasError()) {
            text = decodeCp1251(rest);
            encoding = Encoding::Cp1251;
        }
    }
    // A mark of the same encoding repeated after the first one, as text.
    qsizetype marks = 0;
    while (marks < text.size() && text.at(marks) == QChar(0xFEFF)) {
        ++marks;
    }
    text.remove(0, marks);
    if (found) {
        *found = encoding;
    }
    return text;
}

void IniFile::parse(const QByteArray& bytes) {
    sections_.clear();
    const QString text = decode(bytes, &encoding_);
    crlf_ = text.contains(QStringLiteral("\r\n"));
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast(); // the text ended with a line break
    }
    sections_.push_back(Section{});
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[')) {
            Section section;
            const qsizetype close = trimmed.indexOf(u']');
            section.name = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
            section.hasHeader = true;
            section.header = line;
            sections_.push_back(std::move(section));
            continue;
        }
        Line entry{line, {}, {}, false};
        const qsizetype eq = line.indexOf(u'=');
        const bool comment = trimmed.startsWith(u';') || trimmed.startsWith(u'#');
        if (sections_.back().hasHeader && eq > 0 && !comment) {
            entry.key = line.left(eq).trimmed();
            entry.value = line.mid(eq + 1);
            entry.isKey = !entry.key.isEmpty();
        }
        sections_.back().lines.push_back(std::move(entry));
    }
}

QString IniFile::text() const {
    const QString eol = crlf_ ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString out;
    for (const Section& section : sections_) {
        if (section.hasHeader) {
            out += section.header + eol;
        }
        for (const Line& line : section.lines) {
            out += line.text + eol;
        }
    }
    return out;
}

QByteArray IniFile::toUtf8() const {
    return text().toUtf8();
}

QByteArray IniFile::encoded() const {
    std::optional<QStringConverter::Encoding> wide;
    switch (encoding_) {
    case Encoding::Utf8:
    case Encoding::Cp1251: // nothing would be gained by writing the old code page back
        return toUtf8();
    case Encoding::Utf8WithBom:
        return QByteArray("\xEF\xBB\xBF") + toUtf8();
    case Encoding::Utf16Le:
        wide = QStringConverter::Utf16LE;
        break;
    case Encoding::Utf16Be:
        wide = QStringConverter::Utf16BE;
        break;
    case Encoding::Utf32Le:
        wide = QStringConverter::Utf32LE;
        break;
    case Encoding::Utf32Be:
        wide = QStringConverter::Utf32BE;
        break;
    }
    QStringEncoder encoder(*wide, QStringEncoder::Flag::WriteBom);
    return encoder.encode(text());
}

bool IniFile::save() {
    errorString_.clear();
    systemError_.clear();
    QSaveFile file(path_);
    // A folder the user may not create files in, holding a settings file the user may write,
    // still gets its settings saved (without the all-or-nothing guarantee).
    file.setDirectWriteFallback(true);
    const QByteArray bytes = encoded();
    bool ok = file.open(QIODevice::WriteOnly);
    // The settings are the user's own, whatever the umask would let others do with them.
    // (Only a file written in place and owned by someone else can refuse; it is still
    // written, with the rights its owner gave it.)
    if (ok) {
        QFileDevice::Permissions rights = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (shared_)
            rights |= QFileDevice::ReadGroup | QFileDevice::WriteGroup;
        file.setPermissions(rights);
    }
    // write() only fills a buffer: a full disk or a size limit answers the flush, and
    // commit() would put the short file in place of the old one all the same. So every
    // byte must be on the disk before the new file may replace the old.
    ok = ok && file.write(bytes) == bytes.size() && file.flush();
#ifdef Q_OS_UNIX
    // Some file systems (network shares among them) report a full disk only here.
    if (ok && ::fsync(file.handle()) != 0 && errno != EINVAL) {
        systemError_ = QString::fromLocal8Bit(std::strerror(errno));
        ok = false;
    }
#endif
    if (ok && file.commit()) {
        return true;
    }
    if (systemError_.isEmpty()) {
        systemError_ = file.errorString();
    }
    file.cancelWriting();
    errorString_ = QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path_));
    return false;
}

QStringList IniFile::sections() const {
    QStringList names;
    for (const Section& section : sections_) {
        if (section.hasHeader) {
            names << section.name;
        }
    }
    return names;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList names;
    if (const Section* found = findSection(section)) {
        for (const Line& line : found->lines) {
            if (line.isKey) {
                names << line.key;
            }
        }
    }
    return names;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    return find(section, key) != nullptr;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const Line* line = find(section, key);
    return line ? readableValue(line->value) : defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    const Line* line = find(section, key);
    if (!line) {
        return defaultValue;
    }
    return parseInteger(readableValue(line->value)).value_or(defaultValue);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    Section* target = findSection(section);
    if (!target) {
        if (sections_.empty()) {
            sections_.push_back(Section{});
        }
        // A blank line between sections, as a person would write it.
        const Section& last = sections_.back();
        const bool hasText = last.hasHeader || !last.lines.empty();
        if (hasText && (last.lines.empty() || !last.lines.back().text.trimmed().isEmpty())) {
            sections_.back().lines.push_back(Line{});
        }
        Section created;
        created.name = section;
        created.hasHeader = true;
        created.header = u'[' + section + u']';
        sections_.push_back(std::move(created));
        target = &sections_.back();
    }
    const QString written = writableValue(value);
    for (Line& line : target->lines) {
        if (line.isKey && line.key.compare(key, Qt::CaseInsensitive) == 0) {
            line.value = written;
            line.text = line.key + u'=' + written;
            return;
        }
    }
    // After the section's last key, so trailing blank lines and comments stay at its end.
    auto at = target->lines.begin();
    for (auto it = target->lines.begin(); it != target->lines.end(); ++it) {
        if (it->isKey) {
            at = it + 1;
        }
    }
    target->lines.insert(at, Line{key + u'=' + written, key, written, true});
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

std::optional<int> IniFile::parseInteger(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' &&
               (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size()) {
        return std::nullopt;
    }
    const std::uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 2147483648u : 2147483647u);
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0 || (!hex && digit > 9)) {
            return std::nullopt;
        }
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    auto bits = static_cast<std::uint32_t>(magnitude);
    if (negative) {
        bits = 0u - bits;
    }
    return static_cast<std::int32_t>(bits);
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    for (const Section& section : sections_) {
        if (section.hasHeader && section.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &section;
        }
    }
    return nullptr;
}

IniFile::Section* IniFile::findSection(const QString& name) {
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

const IniFile::Line* IniFile::findKey(const Section& section, const QString& key) {
    for (const Line& line : section.lines) {
        if (line.isKey && line.key.compare(key, Qt::CaseInsensitive) == 0) {
            return &line;
        }
    }
    return nullptr;
}

const IniFile::Line* IniFile::find(const QString& section, const QString& key) const {
    const Section* found = findSection(section);
    return found ? findKey(*found, key) : nullptr;
}

} // namespace rof2
