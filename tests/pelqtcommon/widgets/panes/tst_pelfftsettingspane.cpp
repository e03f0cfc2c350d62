// SPDX-License-Identifier: MIT
#include "pelfftsettingspane.h"

#include "nevspecloglentag.h"
#include "nevspeclogmodetag.h"
#include "nevwavloglentag.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QSignalSpy>
#include <QtTest>

// Lets a QVariant hold a NevLogMode, which value<NevLogMode>() needs when the spied arguments are
// read back.
Q_DECLARE_METATYPE(NevLogMode)

class TestPelFftSettingsPane : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        // The pane must stay declared before the spies: members are built in this order, and the
        // spies connect to the pane in their constructors.
        PelFftSettingsPane pane;
        QSignalSpy modeSpy;
        QSignalSpy lenSpy;

        // Starts from "Logging On" and 7 minutes, then listens.
        Fixture()
            : modeSpy(&pane, &PelFftSettingsPane::logModeChanged)
            , lenSpy(&pane, &PelFftSettingsPane::logFileLenChanged)
        {
            pane.setLogMode(LOG_MODE_ON);
            pane.setLogFileLen(7);
            // The spies are already connected while the two setters run, so whatever those emitted
            // is dropped here and counts start at zero.
            modeSpy.clear();
            lenSpy.clear();
        }
        QComboBox* modeBox() { return pane.findChild<QComboBox*>("cbLogMode"); }
        QSpinBox* lenBox() { return pane.findChild<QSpinBox*>("sbFileLen"); }
    };

private slots:
    // QtTest runs this once before the other tests, so the type is registered before any spy has
    // to record it.
    void initTestCase() { qRegisterMetaType<NevLogMode>(); }

    void form()
    {
        PelFftSettingsPane pane;
        QCOMPARE(pane.windowTitle(), QString("Form"));
        QCOMPARE(pane.size(), QSize(259, 90));
        auto* grid = pane.findChild<QGridLayout*>("gridLayout");
        QVERIFY(grid);
        const struct
        {
            const char* name;
            const char* text;
            int row, col;
        } cells[] = {
            {"lblLogMode", "Logging Mode:", 0, 0},
            {"cbLogMode", nullptr, 0, 1},
            {"lblFileLen", "Log File Length:", 1, 0},
            {"sbFileLen", nullptr, 1, 1},
            {"lblMinutes", "min", 1, 2},
        };
        for (const auto& c : cells) {
            QWidget* w = pane.findChild<QWidget*>(c.name);
            QVERIFY2(w, c.name);
            int row, col, rs, cs;
            grid->getItemPosition(grid->indexOf(w), &row, &col, &rs, &cs);
            QCOMPARE(row, c.row);
            QCOMPARE(col, c.col);
            if (c.text)
                QCOMPARE(qobject_cast<QLabel*>(w)->text(), QString(c.text));
        }
        auto* box = pane.findChild<QComboBox*>("cbLogMode");
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemText(2), QString("Epoch Trigger"));
        QCOMPARE(box->itemData(2).toInt(), 2);
        QCOMPARE(pane.findChild<QSpinBox*>("sbFileLen")->minimum(), 1);
    }

    void loadSettings_data()
    {
        QTest::addColumn<int>("mode"); // -1: no mode tag
        QTest::addColumn<int>("length"); // -1: no length tag
        QTest::addColumn<int>("modeAfter");
        QTest::addColumn<int>("lengthAfter");
        QTest::addColumn<QList<int>>("modeSignals");
        QTest::addColumn<QList<int>>("lengthSignals");

        QTest::newRow("mode only") << 2 << -1 << 2 << 7 << QList<int> {2} << QList<int> {};
        QTest::newRow("length only") << -1 << 30 << 1 << 30 << QList<int> {} << QList<int> {30};
        QTest::newRow("both") << 0 << 12 << 0 << 12 << QList<int> {0} << QList<int> {12};
        QTest::newRow("empty map") << -1 << -1 << 1 << 7 << QList<int> {} << QList<int> {};
        QTest::newRow("same values") << 1 << 7 << 1 << 7 << QList<int> {} << QList<int> {};
        QTest::newRow("length zero") << -1 << 0 << 1 << 1 << QList<int> {} << QList<int> {1};
        // A mode the form has no entry for must not blank the choice and
        // announce "Logging Off".
        QTest::newRow("unknown mode") << 7 << -1 << 1 << 7 << QList<int> {} << QList<int> {};
        QTest::newRow("mode beyond 16 bits") << 65536 << -1 << 1 << 7 << QList<int> {} << QList<int> {};
    }

    void loadSettings()
    {
        QFETCH(int, mode);
        QFETCH(int, length);
        QFETCH(int, modeAfter);
        QFETCH(int, lengthAfter);
        QFETCH(QList<int>, modeSignals);
        QFETCH(QList<int>, lengthSignals);

        JobSettingsMap map;
        // A negative number leaves the tag out of the map, which is different from a tag that
        // holds zero.
        if (mode >= 0)
            map[TAG_SPEC_LOG_MODE] = std::make_shared<NevSpecLogModeTag>(unsigned(mode));
        if (length >= 0)
            map[TAG_SPEC_LOG_LEN] = std::make_shared<NevSpecLogLenTag>(unsigned(length));
        // The WAV log length is another setting and must not be taken for it.
        map[TAG_WAV_LOG_LEN] = std::make_shared<NevWavLogLenTag>(55u);

        Fixture f;
        f.pane.setFftSettings(map);
        QCOMPARE(int(f.pane.logMode()), modeAfter);
        QCOMPARE(f.modeBox()->currentIndex(), modeAfter);
        QCOMPARE(f.pane.logFileLen(), lengthAfter);

        QList<int> seenModes, seenLengths;
        // Collecting every emission in order lets the list comparison catch repeated signals as
        // well as wrong values.
        for (const auto& args : f.modeSpy)
            seenModes << int(args.at(0).value<NevLogMode>());
        for (const auto& args : f.lenSpy)
            seenLengths << args.at(0).toInt();
        QCOMPARE(seenModes, modeSignals);
        QCOMPARE(seenLengths, lengthSignals);
    }

    void tagOfWrongClassUnderKeyIsIgnored()
    {
        JobSettingsMap map;
        // The key is the right one but the object is of the WAV class. The pane must check the
        // class too, or the length would become 42 instead of staying at 7.
        map[TAG_SPEC_LOG_LEN] = std::make_shared<NevWavLogLenTag>(42u);
        Fixture f;
        f.pane.setFftSettings(map);
        QCOMPARE(f.pane.logFileLen(), 7);
        QCOMPARE(f.lenSpy.count(), 0);
    }

    void userEditsAreReported()
    {
        Fixture f;
        f.pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.pane));
        f.lenBox()->setFocus();
        // One step up takes the length from 7 to 8; the signal must come at once, without Return
        // or a loss of focus.
        QTest::keyClick(f.lenBox(), Qt::Key_Up);
        QCOMPARE(f.lenSpy.count(), 1);
        QCOMPARE(f.lenSpy.at(0).at(0).toInt(), 8);
        QCOMPARE(f.pane.logFileLen(), 8);

        f.modeBox()->setFocus();
        QTest::keyClick(f.modeBox(), Qt::Key_Down);
        QCOMPARE(f.modeSpy.count(), 1);
        QCOMPARE(f.modeSpy.at(0).at(0).value<NevLogMode>(), LOG_MODE_EPOCH_TRIGGER);
        QCOMPARE(f.pane.logMode(), LOG_MODE_EPOCH_TRIGGER);
    }

    void setFromCode()
    {
        Fixture f;
        f.pane.setLogMode(LOG_MODE_OFF);
        QCOMPARE(f.modeSpy.count(), 1);
        QCOMPARE(f.pane.logMode(), LOG_MODE_OFF);
        f.pane.setLogFileLen(0);
        QCOMPARE(f.pane.logFileLen(), 1);
        // 4000000000 is above the largest 32-bit int, 2147483647. Converted directly it would
        // become -294967296 and be raised to the minimum, whereas the maximum is wanted.
        f.pane.setLogFileLen(4000000000u); // must not wrap to a negative length
        QCOMPARE(f.pane.logFileLen(), f.lenBox()->maximum());
    }
};

QTEST_MAIN(TestPelFftSettingsPane)
#include "tst_pelfftsettingspane.moc"
