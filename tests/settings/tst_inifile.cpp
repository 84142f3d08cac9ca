/*
 * Checks the settings library's INI reader and writer with QTest slots, most of them data-driven:
 * each *_data slot fills a table, and the slot of the same name runs once per row. Most tests hand
 * bytes to IniFile::parse through parsed() and read the values back, so lookups, duplicates, value
 * cutting and encoding detection are checked without touching the disk. The file tests work in a
 * QTemporaryDir with load() and save(), including saves that must fail and leave the old file and
 * folder as they were. runIniFileTests is the entry that main calls.
 */
#include "settingstests.h"

#include "filesizelimit.h"
#include "settings/cp1251.h"
#include "settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using rof2::IniFile;

namespace {

// "Карта температурного режима" in CP1251.
const QByteArray kHeaderCp1251 =
    QByteArray("\xCA\xE0\xF0\xF2\xE0\x20\xF2\xE5\xEC\xEF\xE5\xF0\xE0\xF2\xF3\xF0\xED\xEE\xE3\xEE"
               "\x20\xF0\xE5\xE6\xE8\xEC\xE0");

// Returns a marker instead of empty bytes when the file cannot be opened, so a comparison against
// expected contents then fails visibly instead of matching an empty expectation.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Builds the body of the wide-encoding rows. The encoder writes no byte order mark here, so each
// row adds its own mark explicitly and can repeat it.
QByteArray encodedAs(QStringConverter::Encoding encoding, const QString& text) {
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// Returns by value so a test can parse and query in one expression. The default-constructed file
// has no path of its own, and these tests only read it or call toUtf8().
IniFile parsed(const QByteArray& bytes) {
    IniFile file;
    file.parse(bytes);
    return file;
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    // Rows for IniFile::parseInteger accept decimal with an optional sign, or hex after 0x, 0X or
    // $, and nothing else. Hex needs the prefix: 0x1F4 is 1*256 + 15*16 + 4 = 500, while hex
    // letters with no prefix are rejected. value is only checked when valid is true, so invalid
    // rows carry 0.
    void parseInteger_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << "500" << true << 500;
        QTest::newRow("negative") << "-12" << true << -12;
        QTest::newRow("plus sign") << "+7" << true << 7;
        QTest::newRow("0x upper digits") << "0x1F4" << true << 500;
        QTest::newRow("0X lower digits") << "0X1f4" << true << 500;
        QTest::newRow("dollar") << "$1F4" << true << 500;
        // The sign comes before the $ prefix: -$10 is minus hex 10, that is -16.
        QTest::newRow("negative dollar") << "-$10" << true << -16;
        QTest::newRow("int max") << "2147483647" << true << 2147483647;
        QTest::newRow("int min") << "-2147483648" << true << int(-2147483647 - 1);
        // 2147483648 is one past the int range as decimal and is rejected, yet hex accepts any
        // 32-bit pattern. $FFFFFFFF has all 32 bits set and reads as -1, while $100000000 (2^32)
        // needs a 33rd bit and is rejected.
        QTest::newRow("above int max") << "2147483648" << false << 0;
        QTest::newRow("32-bit hex wraps") << "$FFFFFFFF" << true << -1;
        QTest::newRow("above 32-bit hex") << "$100000000" << false << 0;
        // The empty text, and a prefix or sign with no digits after it, are all invalid rather
        // than zero.
        QTest::newRow("0x alone") << "0x" << false << 0;
        QTest::newRow("dollar alone") << "$" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("letters") << "abc" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("trailing letters") << "12abc" << false << 0;
        QTest::newRow("inner blank") << "1 2" << false << 0;
        QTest::newRow("bad hex digit") << "0x1G" << false << 0;
        QTest::newRow("hex letters without prefix") << "1F" << false << 0;
        QTest::newRow("x without 0") << "x1F" << false << 0;
        // Only a whole-string integer counts: a trailing letter, an inner blank or an exponent
        // rejects the text. Leading zeros stay decimal, so 007 is 7 and not octal.
        QTest::newRow("exponent") << "1e3" << false << 0;
        QTest::newRow("leading zeros") << "007" << true << 7;
    }
    void parseInteger() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const std::optional<int> result = IniFile::parseInteger(text);
        // has_value is compared first, so an invalid result is never dereferenced.
        QCOMPARE(result.has_value(), valid);
        if (valid) {
            QCOMPARE(*result, value);
        }
    }

    // Each row is one key line under a section [S]. The value loses its outer blanks, then one
    // matching pair of double or single quotes, with the blanks inside kept. An opening quote with
    // no closing one stays part of the value, only the first = splits key from value, and
    // backslashes need no escaping.
    void readValues_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("V=abc") << "abc";
        QTest::newRow("blanks around") << QByteArray("  V  =  abc def  ") << "abc def";
        QTest::newRow("double quotes") << QByteArray("V=\" abc \"") << " abc ";
        QTest::newRow("single quotes") << QByteArray("V='abc'") << "abc";
        QTest::newRow("unmatched quote") << QByteArray("V=\"abc") << "\"abc";
        QTest::newRow("empty") << QByteArray("V=") << "";
        QTest::newRow("equals inside value") << QByteArray("V=a=b") << "a=b";
        QTest::newRow("backslashes kept") << QByteArray("V=C:\\NETDIR\\x") << "C:\\NETDIR\\x";
        QTest::newRow("key case") << QByteArray("v=lower") << "lower";
    }
    void readValues() {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        // The section is written as S but read as s, and the last row writes the key as v, so both
        // lookups must ignore case.
        const IniFile file = parsed("[S]\n" + line + "\n");
        QCOMPARE(file.readString("s", "V", "default"), expected);
    }

    // A line starting with ; is a comment even when it holds =, and a line without = defines
    // nothing. contains() follows the same rules and, like the readers, ignores case.
    void missingSectionOrKeyGivesDefault() {
        const IniFile file = parsed("[A]\nx=1\n; y=2\nz\n");
        QCOMPARE(file.readString("B", "x", "d"), QString("d"));
        QCOMPARE(file.readString("A", "y", "d"), QString("d")); // a comment is no key
        QCOMPARE(file.readString("A", "z", "d"), QString("d")); // nor is a line without "="
        QCOMPARE(file.readInteger("A", "q", 42), 42);
        QVERIFY(!file.contains("A", "y"));
        QVERIFY(file.contains("a", "X"));
    }

    // Lines before the first section header belong to no section and cannot be read, yet toUtf8
    // reproduces them byte for byte.
    void keysBeforeFirstSectionAreIgnored() {
        const IniFile file = parsed("x=1\n[A]\ny=2\n");
        QCOMPARE(file.sections(), QStringList{"A"});
        QCOMPARE(file.readInteger("A", "x", 0), 0);
        QCOMPARE(file.toUtf8(), QByteArray("x=1\n[A]\ny=2\n"));
    }

    // Both duplicates lose to the first. The second x in [A] is ignored, and [a], being the same
    // section in another case, is not read at all, so its y stays at the default.
    void firstOfDuplicatesWins() {
        const IniFile file = parsed("[A]\nx=1\nx=2\n[a]\ny=3\n");
        QCOMPARE(file.readInteger("A", "x", 0), 1);
        QCOMPARE(file.readInteger("A", "y", 0), 0);
    }

    // 3000 letters must read back cut to exactly IniFile::kMaxValueLength characters.
    void longValueIsCut() {
        const QByteArray value(3000, 'a');
        const IniFile file = parsed("[A]\nx=" + value + "\n");
        QCOMPARE(file.readString("A", "x", {}).size(), IniFile::kMaxValueLength);
    }

    void cutNeverSplitsASurrogatePair() {
        // 2046 letters, then a character outside the BMP at the cut.
        const QByteArray value = QByteArray(2046, 'a') + "\xF0\x9F\x98\x80" + "bb";
        // Lengths count UTF-16 units. The emoji after 2046 letters takes units 2047 and 2048, and
        // the cut drops the whole pair instead of keeping a lone high half, so exactly 2046
        // letters remain.
        const QString read = parsed("[A]\nx=" + value + "\n").readString("A", "x", {});
        QCOMPARE(read, QString(2046, u'a'));
    }

    // readBool reads the value as an integer in parseInteger's forms. Zero in any base is false
    // and any other number is true. Text that is no integer leaves the default, even the words yes
    // and true.
    void readBool_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        QTest::newRow("0") << QByteArray("0") << true << false;
        QTest::newRow("1") << QByteArray("1") << false << true;
        QTest::newRow("any non-zero") << QByteArray("5") << false << true;
        QTest::newRow("negative") << QByteArray("-1") << false << true;
        QTest::newRow("hex zero") << QByteArray("$0") << true << false;
        QTest::newRow("word keeps default true") << QByteArray("yes") << true << true;
        QTest::newRow("word keeps default false") << QByteArray("true") << false << false;
        QTest::newRow("empty keeps default") << QByteArray("") << true << true;
    }
    void readBool() {
        QFETCH(QByteArray, value);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        QCOMPARE(parsed("[A]\nb=" + value + "\n").readBool("A", "b", defaultValue), expected);
    }

    // Feeds every byte from 0x80 to 0xFF once, in order, so the n-th character of the result must
    // match the n-th of the 128 entries in expected.
    void cp1251TableIsComplete() {
        QByteArray high;
        for (int b = 0x80; b <= 0xFF; ++b) {
            high.append(static_cast<char>(b));
        }
        // Listing of the code page made independently of the table in the program.
        const QString expected = QString::fromUtf16(
            u"\u0402\u0403\u201A\u0453\u201E\u2026\u2020\u2021\u20AC\u2030\u0409\u2039\u040A\u040C"
            u"\u040B\u040F\u0452\u2018\u2019\u201C\u201D\u2022\u2013\u2014\uFFFD\u2122\u0459\u203A"
            u"\u045A\u045C\u045B\u045F\u00A0\u040E\u045E\u0408\u00A4\u0490\u00A6\u00A7\u0401\u00A9"
            u"\u0404\u00AB\u00AC\u00AD\u00AE\u0407\u00B0\u00B1\u0406\u0456\u0491\u00B5\u00B6\u00B7"
            u"\u0451\u2116\u0454\u00BB\u0458\u0405\u0455\u0457\u0410\u0411\u0412\u0413\u0414\u0415"
            u"\u0416\u0417\u0418\u0419\u041A\u041B\u041C\u041D\u041E\u041F\u0420\u0421\u0422\u0423"
            u"\u0424\u0425\u0426\u0427\u0428\u0429\u042A\u042B\u042C\u042D\u042E\u042F\u0430\u0431"
            u"\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439\u043A\u043B\u043C\u043D\u043E\u043F"
            u"\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447\u0448\u0449\u044A\u044B\u044C\u044D"
            u"\u044E\u044F");
        QCOMPARE(rof2::decodeCp1251(high), expected);
        // Bytes below 0x80 pass through unchanged, line ends included.
        QCOMPARE(rof2::decodeCp1251("ROF2=1\r\n"), QString("ROF2=1\r\n"));
    }

    // The same header arrives as CP1251, as UTF-8, and as UTF-8 after a byte order mark, and each
    // must read back as the same string. The row with the mark also ends without a line break.
    void encodingIsDetected_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CP1251") << "[Options]\r\nReportHeader1=" + kHeaderCp1251 + "\r\n";
        QTest::newRow("UTF-8") << QByteArray("[Options]\nReportHeader1=") +
                                      QString("Карта температурного режима").toUtf8() + "\n";
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF[Options]\nReportHeader1=") +
                                               QString("Карта температурного режима").toUtf8();
    }
    void encodingIsDetected() {
        QFETCH(QByteArray, bytes);
        const IniFile file = parsed(bytes);
        QCOMPARE(file.readString("Options", "ReportHeader1", {}),
                 QString("Карта температурного режима"));
    }

    // The CP1251 bytes come back as UTF-8 on output. The key appended to the section takes the
    // file's \r\n ending rather than \n.
    void cp1251FileIsWrittenAsUtf8WithItsLineEnds() {
        IniFile file = parsed("[Options]\r\nReportHeader1=" + kHeaderCp1251 + "\r\n");
        file.writeInteger("Options", "Decs", 2);
        QCOMPARE(file.toUtf8(),
                 "[Options]\r\nReportHeader1=" + QString("Карта температурного режима").toUtf8() +
                     "\r\nDecs=2\r\n");
    }

    // Writing must keep comments, blank lines and key order. An existing key is found ignoring
    // case, and its line is rewritten as name=value in the file's own spelling, losing the blanks
    // around =.
    void writingKeepsLayout() {
        IniFile file = parsed("; settings\n"
                              "[Options]\n"
                              "Decs = 1\n"
                              "Foo=bar\n"
                              "; trailing comment\n"
                              "\n"
                              "[Extra]\n"
                              "A=1\n");
        file.writeInteger("options", "decs", 2);    // in place, own spelling kept
        file.writeInteger("Options", "MaxTCnt", 5); // after the section's last key
        file.writeBool("Window", "Flag", true);     // a new section at the end
        file.writeBool("Extra", "B", false);
        // The new key goes right after Foo, the section's last key, so the comment and blank line
        // that follow it stay below it. The new section gets a blank line before it.
        QCOMPARE(file.toUtf8(), QByteArray("; settings\n"
                                           "[Options]\n"
                                           "Decs=2\n"
                                           "Foo=bar\n"
                                           "MaxTCnt=5\n"
                                           "; trailing comment\n"
                                           "\n"
                                           "[Extra]\n"
                                           "A=1\n"
                                           "B=0\n"
                                           "\n"
                                           "[Window]\n"
                                           "Flag=1\n"));
        // keys() lists names in file order, spelled as in the file.
        QCOMPARE(file.keys("Options"), (QStringList{"Decs", "Foo", "MaxTCnt"}));
    }

    // Each value is written, the output is reparsed, and the value is read again. Reading strips
    // outer blanks and quotes, so such values must be written in a form that keeps them. A leading
    // ; must not turn the line into a comment.
    void writtenStringsReadBackUnchanged_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Карта"
                               << "Карта";
        QTest::newRow("outer blanks") << "  a b  "
                                      << "  a b  ";
        QTest::newRow("outer quotes") << "\"a\""
                                      << "\"a\"";
        QTest::newRow("backslashes") << "C:\\a\\b"
                                     << "C:\\a\\b";
        QTest::newRow("semicolon first") << ";x"
                                         << ";x";
        // A line break would start a new line of the file and turn the rest into a key.
        QTest::newRow("line breaks") << "a\r\nb\nEvil=1"
                                     << "a b Evil=1";
    }
    void writtenStringsReadBackUnchanged() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        IniFile file;
        file.writeString("S", "V", value);
        const IniFile reread = parsed(file.toUtf8());
        QCOMPARE(reread.readString("S", "V", {}), expected);
        // Each line break, with \r\n counted as one, becomes a single space, hence a b Evil=1.
        // keys("S") holding only V shows that no part of the value became a key of its own.
        QCOMPARE(reread.keys("S"), QStringList{"V"});
    }

    // Sections keep the order of their first write, Options before Colors, across a save and a
    // fresh load.
    void saveAndLoadRoundTrip() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        IniFile file(dir.filePath("a.ini"));
        QVERIFY(file.load()); // missing: no error
        file.writeString("Options", "ReportHeader1", "Карта");
        file.writeInteger("Colors", "Clr1", 255);
        QVERIFY(file.save());
        IniFile reread(dir.filePath("a.ini"));
        QVERIFY(reread.load());
        QCOMPARE(reread.readString("Options", "ReportHeader1", {}), QString("Карта"));
        QCOMPARE(reread.readInteger("Colors", "Clr1", 0), 255);
        QCOMPARE(reread.sections(), (QStringList{"Options", "Colors"}));
    }

    // The parent folder does not exist, so save fails. The message names the path with native
    // separators, systemError carries the system's own text, and nothing is created at the path.
    void unwritableFileReportsFailure() {
        QTemporaryDir dir;
        const QString path = dir.filePath("missing-folder/ROF2.ini");
        IniFile file(path);
        file.writeInteger("A", "x", 1);
        QVERIFY(!file.save());
        QCOMPARE(file.errorString(), "Unable to write to " + QDir::toNativeSeparators(path));
        QVERIFY(!file.systemError().isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void failedSaveLeavesOldFileWhole() {
        // The file's path names a folder: nothing can replace it, and it must stay as it was.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("ROF2.ini"));
        IniFile file(dir.filePath("ROF2.ini"));
        // load fails as well, because a folder cannot be read as a file.
        QVERIFY(!file.load());
        file.writeInteger("A", "x", 1);
        QVERIFY(!file.save());
        QVERIFY(QFileInfo(dir.filePath("ROF2.ini")).isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"ROF2.ini"}); // no temporary file left behind
    }

    // The old file is 17 bytes, well under the 256-byte cap, while the new contents hold 400
    // letters in one value alone. The save must therefore fail while the old file keeps its 17
    // bytes and no other file is left in the folder.
    void saveOnAFullDiskLeavesOldFileWhole() {
        QTemporaryDir dir;
        const QString path = dir.filePath("ROF2.ini");
        const QByteArray old = "[Window]\nTop=240\n";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        IniFile file(path);
        QVERIFY(file.load());
        file.writeString("Options", "ReportHeader1", QString(400, u'x'));
        bool saved = true;
        {
            // The new file needs more room than there is; the old one fits as it is.
            FileSizeLimit full(256);
            QVERIFY(full.ok());
            // The destructor of full lifts the cap when the scope ends, even if QVERIFY(full.ok())
            // returns early, so the cap cannot stay in force for the tests that follow.
            saved = file.save();
        }
        QVERIFY(!saved);
        QCOMPARE(file.errorString(), "Unable to write to " + QDir::toNativeSeparators(path));
        QVERIFY(!file.systemError().isEmpty());
        QCOMPARE(readAll(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"ROF2.ini"}); // the short temporary file is gone too
        // With room again the same contents are written whole.
        QVERIFY(file.save());
        IniFile reread(path);
        QVERIFY(reread.load());
        QCOMPARE(reread.readString("Options", "ReportHeader1", {}), QString(400, u'x'));
        // The reread file still holds Top from the old contents, so the failed save dropped
        // nothing that was loaded.
        QCOMPARE(reread.readInteger("Window", "Top", 0), 240);
    }

    // A file of the machine-wide data folder is its group's too (the folder's access list
    // names the group), never anyone else's.
    void savedFileIsTheOwnersAlone_data() {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("shared");
        // Umask 077 on a shared row would clear the group bits, and umask 000 with a file already
        // at 0666 would leave everything open. Together the rows show that the save sets the mode
        // itself rather than inheriting it.
        QTest::newRow("umask 022, new file") << 022 << false << false;
        QTest::newRow("umask 000, new file") << 0 << false << false;
        QTest::newRow("umask 000, file open to all") << 0 << true << false;
        QTest::newRow("shared, umask 077, new file") << 077 << false << true;
        QTest::newRow("shared, umask 000, file open to all") << 0 << true << true;
    }
    // The umask is changed only around save() and restored before QVERIFY runs. A failing QVERIFY
    // returns at once and would otherwise leave the process umask changed for the rest of the run.
    // The mode must then be exactly 0660 when shared and 0600 otherwise.
    void savedFileIsTheOwnersAlone() {
        QFETCH(int, mask);
        QFETCH(bool, exists);
        QFETCH(bool, shared);
        QTemporaryDir dir;
        const QString path = dir.filePath("ROF2.ini");
        if (exists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[A]\nx=0\n");
            f.close();
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
        }
        IniFile file(path);
        file.setSharedWithGroup(shared);
        QVERIFY(file.load());
        file.writeInteger("A", "x", 1);
        const mode_t previous = ::umask(static_cast<mode_t>(mask));
        const bool saved = file.save();
        ::umask(previous);
        QVERIFY(saved);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, shared ? 0660u : 0600u);
    }

    // Each row gives the file's bytes, the single mark the saved file must start with, and the
    // saved encoding. The encoding is carried as an int and cast back when decoding.
    void byteOrderMarksAndWideEncodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("mark"); // the one mark the saved file begins with, if any
        QTest::addColumn<int>("encoding");    // QStringConverter::Encoding of the saved file
        const QString text = QString("[Window]\r\nTop=17\r\n[Options]\r\nReportHeader1=") +
                             QString("Карта температурного режима") + "\r\n";
        const QByteArray utf8Mark("\xEF\xBB\xBF");
        const QByteArray le("\xFF\xFE");
        const QByteArray be("\xFE\xFF");
        // Doubled or tripled UTF-8 marks are read as one, and the saved file carries a single
        // mark.
        QTest::newRow("two UTF-8 marks")
            << utf8Mark + utf8Mark + text.toUtf8() << utf8Mark << int(QStringConverter::Utf8);
        // CP1251 is written as UTF-8, without a mark, like every CP1251 file.
        QTest::newRow("three UTF-8 marks, CP1251 text")
            << utf8Mark + utf8Mark + utf8Mark + "[Window]\r\nTop=17\r\n[Options]\r\n" +
                   "ReportHeader1=" + kHeaderCp1251 + "\r\n"
            << QByteArray() << int(QStringConverter::Utf8);
        QTest::newRow("UTF-16 LE") << le + encodedAs(QStringConverter::Utf16LE, text) << le
                                   << int(QStringConverter::Utf16LE);
        QTest::newRow("UTF-16 BE") << be + encodedAs(QStringConverter::Utf16BE, text) << be
                                   << int(QStringConverter::Utf16BE);
        QTest::newRow("UTF-16 LE, mark twice")
            << le + le + encodedAs(QStringConverter::Utf16LE, text) << le
            << int(QStringConverter::Utf16LE);
        // The UTF-32 LE mark begins with the UTF-16 LE mark, so this row checks that the longer
        // one is chosen. The explicit four-byte length keeps the two zero bytes, which would
        // otherwise end the literal.
        QTest::newRow("UTF-32 LE")
            << QByteArray("\xFF\xFE\0\0", 4) + encodedAs(QStringConverter::Utf32LE, text)
            << QByteArray("\xFF\xFE\0\0", 4) << int(QStringConverter::Utf32LE);
    }
    // The file is loaded, given one new key per section, and saved. The saved bytes must start
    // with the expected mark, and the rest must decode without error in the file's original
    // encoding.
    void byteOrderMarksAndWideEncodings() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, mark);
        QFETCH(int, encoding);
        QTemporaryDir dir;
        const QString path = dir.filePath("ROF2.ini");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        IniFile file(path);
        QVERIFY(file.load());
        // The first key of the first section is the one a doubled mark used to hide.
        QCOMPARE(file.sections(), (QStringList{"Window", "Options"}));
        QCOMPARE(file.readInteger("Window", "Top", 0), 17);
        QCOMPARE(file.readString("Options", "ReportHeader1", {}),
                 QString("Карта температурного режима"));

        file.writeInteger("Window", "Left", 5);
        file.writeString("Options", "ReportHeader2", "склад");
        QVERIFY(file.save());
        const QByteArray written = readAll(path);
        // On failure the first eight bytes are printed in hex, showing which mark was written.
        QVERIFY2(written.startsWith(mark), written.left(8).toHex().constData());
        QStringDecoder decoder(static_cast<QStringConverter::Encoding>(encoding),
                               QStringDecoder::Flag::Stateless);
        // Stateless decoding of the bytes after the mark checks the encoding itself. In the
        // decoded text Left=5 follows Top, and the \r\n line ends are kept.
        const QString text = decoder.decode(QByteArrayView(written).sliced(mark.size()));
        QVERIFY(!decoder.hasError());
        QCOMPARE(text, QString("[Window]\r\nTop=17\r\nLeft=5\r\n[Options]\r\nReportHeader1="
                               "Карта температурного режима\r\nReportHeader2=склад\r\n"));
        // A fresh load of the saved file must see both the old and the new keys.
        IniFile reread(path);
        QVERIFY(reread.load());
        QCOMPARE(reread.readInteger("Window", "Top", 0), 17);
        QCOMPARE(reread.readInteger("Window", "Left", 0), 5);
        QCOMPARE(reread.readString("Options", "ReportHeader2", {}), QString("склад"));
    }
};

// Runs every slot of TestIniFile with the process arguments. The result is zero when all tests
// pass, and main adds it to the others.
int runIniFileTests(int argc, char** argv) {
    TestIniFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_inifile.moc"
