// What the window shows of an import's outcome: the progress captions and
// colour, the new-records panel, and why the logger's memory stays uncleared.
#include "views/importtexts.h"

#include <QTest>

using namespace rof2;

class TestImportTexts : public QObject {
    Q_OBJECT
private slots:
    // Reading and Trimming each have their own caption, and only Trimming is drawn red. The
    // new-records panel shows the bare count, so zero gives "0" and not an empty text.
    void phasesAndPanel() {
        QCOMPARE(ImportPhaseCaption(ImportPhase::Reading), QString("Считывание записей из РОФ-2"));
        QCOMPARE(ImportPhaseCaption(ImportPhase::Trimming), QString("Удаление лишних записей"));
        QVERIFY(!ImportPhaseRed(ImportPhase::Reading));
        QVERIFY(ImportPhaseRed(ImportPhase::Trimming));
        QCOMPARE(NewRecordsText(0), QString("Новых записей: 0"));
        QCOMPARE(NewRecordsText(199), QString("Новых записей: 199"));
    }

    // Each row sets the three import counters and gives the expected text, with its lines joined
    // by '\r'. The trimmed line comes first, then the unreadable line, then the shared "only in
    // logger" sentence, then the advice: trimming asks to raise the limit, an unreadable block
    // asks to read again, and the "both" row gives both pieces of advice.
    void leftInLogger_data() {
        QTest::addColumn<int>("trimmedAway");
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<int>("incomplete");
        QTest::addColumn<QString>("text");
        const QString trimmed50 =
            QStringLiteral("Записей РОФ-2, которые старше хранимых в базе данных и "
                           "потому не сохранены: 50.");
        const QString unreadable1 =
            QStringLiteral("Блоков памяти РОФ-2, не прочитанных без ошибок и при "
                           "повторном чтении: 1.");
        const QString onlyInLogger =
            QStringLiteral("Эти записи есть только в памяти РОФ-2, поэтому очистка "
                           "РОФ-2 недоступна.");
        const QString raise =
            QStringLiteral("Чтобы сохранить их, увеличьте «Макс. к-во записей» на "
                           "вкладке «Настройки» или сначала экспортируйте записи "
                           "базы данных, затем прочитайте записи снова.");
        const QString again = QStringLiteral("Повторите чтение записей.");
        // When all three counters are zero, the text is empty rather than a sentence.
        QTest::newRow("nothing left") << 0 << 0 << 0 << QString();
        QTest::newRow("trimmed away")
            << 50 << 0 << 0 << QStringList{trimmed50, onlyInLogger, raise}.join('\r');
        QTest::newRow("unreadable block")
            << 0 << 1 << 0 << QStringList{unreadable1, onlyInLogger, again}.join('\r');
        // An incomplete block gives the same sentence and count as an unreadable one, so the text
        // does not tell the two apart.
        QTest::newRow("incomplete block")
            << 0 << 0 << 1 << QStringList{unreadable1, onlyInLogger, again}.join('\r');
        QTest::newRow("both")
            << 50 << 1 << 0
            << QStringList{trimmed50, unreadable1, onlyInLogger, raise, again}.join('\r');
    }
    // Only the three counters are set on the ImportResult; every other field keeps its default, so
    // the text must depend on these alone.
    void leftInLogger() {
        QFETCH(int, trimmedAway);
        QFETCH(int, unreadable);
        QFETCH(int, incomplete);
        QFETCH(QString, text);
        ImportResult r;
        r.trimmedAway = trimmedAway;
        r.unreadableBlocks = unreadable;
        r.incompleteBlocks = incomplete;
        QCOMPARE(LeftInLoggerText(r), text);
    }
};

QTEST_GUILESS_MAIN(TestImportTexts)
#include "tst_importtexts.moc"
