// The registry's rules as the user reads them: what the suspensions table refuses,
// and the status text and box the editor and the import show for it.
#include "database/rof2store.h"
#include "views/registrymessages.h"

#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace rof2;

// Registering these types lets QTest::addColumn and QFETCH carry the violation kind and the
// optional number and sensor count as row data.
Q_DECLARE_METATYPE(rof2::ViolationKind)
Q_DECLARE_METATYPE(std::optional<int>)

class TestRegistryMessages : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a suspension (number, sensor count, comment length) and what must follow:
    // whether the store takes it and, if not, the violation kind, field, status text and box text.
    void suspensionRules_data() {
        QTest::addColumn<std::optional<int>>("nomer");
        QTest::addColumn<std::optional<int>>("sensCnt");
        QTest::addColumn<int>("commentLength");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<ViolationKind>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("box");
        using O = std::optional<int>;
        // The range and duplicate rows end their box text with this line; the missing-value rows
        // use the shorter line below. The leading \r breaks the line inside the box.
        const QString fix = QStringLiteral("\rВведите корректное значение или отмените изменения.");
        const QString give = QStringLiteral("\rВведите значение или отмените изменения.");
        const QString num = QStringLiteral("Номер подвески ");
        const QString cnt = QStringLiteral("Количество датчиков ");
        const auto V = ViolationKind::Other;
        // The first two rows hold the accepted bounds: numbers 1 to 255, counts 1 to 24, comments
        // up to 128 characters. Their kind and texts are never read, since accepted rows skip
        // those checks.
        QTest::newRow("lowest") << O(1) << O(1) << 0 << true << V << ""
                                << ""
                                << "";
        QTest::newRow("highest") << O(255) << O(24) << 128 << true << V << ""
                                 << ""
                                 << "";
        QTest::newRow("number 0") << O(0) << O(5) << 0 << false << ViolationKind::BelowMinimum
                                  << "Nomer" << num << num + "не должен быть меньше 1!" + fix;
        QTest::newRow("number 256") << O(256) << O(5) << 0 << false << ViolationKind::AboveMaximum
                                    << "Nomer" << num << num + "не должен быть больше 255!" + fix;
        QTest::newRow("no number") << O() << O(5) << 0 << false << ViolationKind::MissingValue
                                   << "Nomer" << num << num + "должен иметь значение!" + give;
        // Number 7 is the row seeded in suspensionRules. Its box text has no field prefix, unlike
        // the range rows.
        QTest::newRow("duplicate number")
            << O(7) << O(5) << 0 << false << ViolationKind::DuplicateKey << "Nomer" << num
            << "Подвеска с таким номером уже существует!" + fix;
        QTest::newRow("0 sensors") << O(9) << O(0) << 0 << false << ViolationKind::BelowMinimum
                                   << "SensCnt" << cnt << cnt + "не должно быть меньше 1!" + fix;
        QTest::newRow("30 sensors") << O(9) << O(30) << 0 << false << ViolationKind::AboveMaximum
                                    << "SensCnt" << cnt << cnt + "не должно быть больше 24!" + fix;
        QTest::newRow("no sensor count")
            << O(9) << O() << 0 << false << ViolationKind::MissingValue << "SensCnt" << cnt
            << cnt + "должно иметь значение!" + give;
        // The description is no field of the messages: the store's text is shown unchanged.
        const QString longText = QStringLiteral("Поле Comment: значение больше допустимого.");
        // 129 characters is one more than the 128 that the "highest" row stores.
        QTest::newRow("comment of 129")
            << O(9) << O(5) << 129 << false << ViolationKind::AboveMaximum << "Comment" << longText
            << longText;
    }

    void suspensionRules() {
        QFETCH(std::optional<int>, nomer);
        QFETCH(std::optional<int>, sensCnt);
        QFETCH(int, commentLength);
        QFETCH(bool, ok);
        QFETCH(ViolationKind, kind);
        QFETCH(QString, field);
        QFETCH(QString, status);
        QFETCH(QString, box);
        // Each data row gets a fresh store in its own temporary directory, so no row sees
        // another's leftovers.
        QTemporaryDir tmp;
        Rof2Store s;
        QVERIFY(s.Open(tmp.path()));
        // The seeded row 7 with 3 sensors is both the duplicate target and the row that updates
        // change.
        QVERIFY(s.InsertSuspension({7, 3, QString()}).ok);
        const SuspensionRow row{nomer, sensCnt, QString(commentLength, QChar(u'ж'))};

        // The same rules hold for a new row and for a change of an existing one.
        for (bool update : {false, true}) {
            if (update && nomer == 7)
                continue; // changing row 7 to number 7 is no duplicate
            const WriteResult w = update ? s.UpdateSuspension(7, row) : s.InsertSuspension(row);
            QCOMPARE(w.ok, ok);
            // An accepted write is undone so the table is back to only row 7. For example, the
            // "highest" update turns 7 into 255, so 255 is deleted and 7 with 3 sensors is
            // inserted again.
            if (ok) {
                QVERIFY(s.DeleteSuspension(*nomer).ok);
                if (update)
                    QVERIFY(s.InsertSuspension({7, 3, QString()}).ok);
                continue;
            }
            QVERIFY(w.violation.has_value());
            QCOMPARE(w.violation->kind, kind);
            QCOMPARE(w.violation->field, field);
            const RegistryMessage m = BuildRegistryMessage(*w.violation);
            QCOMPARE(m.statusText, status);
            QCOMPARE(m.boxText, box);
        }
        // A refused row leaves nothing behind: the table is as before and takes the next row.
        const auto all = s.Suspensions();
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(all[0].sensCnt.value_or(-1), 3);
        QVERIFY(s.InsertSuspension({8, 24, QStringLiteral("x")}).ok);
    }
};

// These checks use no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestRegistryMessages)
#include "tst_registrymessages.moc"
