// SPDX-License-Identifier: MIT
#include "samplerateselector.h"

#include <QSignalSpy>
#include <QtTest>

class TestSampleRateSelector : public QObject
{
    Q_OBJECT

private:
    static QStringList texts(const QComboBox& box)
    {
        QStringList out;
        for (int i = 0; i < box.count(); ++i)
            out << box.itemText(i);
        return out;
    }

private slots:
    void tables()
    {
        QCOMPARE(SampleRateSelector::_rates.size(), 10);
        QCOMPARE(SampleRateSelector::_bandwidths.size(), 10);
        QCOMPARE(SampleRateSelector::_bandDispNames.size(), 10);
        // Both series double at each step: index 5 gives 1000 << 5 = 32000 and 400 << 5 = 12800.
        // The ratio of bandwidth to rate is therefore 0.4 throughout.
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(quint32(SampleRateSelector::_rates.at(i)), quint32(1000u << i));
            QCOMPARE(quint32(SampleRateSelector::_bandwidths.at(i)), quint32(400u << i));
        }
    }

    void limits_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("all") << 1000 << 512000
                             << QStringList {"400 Hz (1 kS/s)", "800 Hz (2 kS/s)", "1600 Hz (4 kS/s)",
                                    "3200 Hz (8 kS/s)", "6400 Hz (16 kS/s)", "12.8 kHz (32 kS/s)", "25 kHz (64 kS/s)",
                                    "50 kHz (128 kS/s)", "100 kHz (256 kS/s)", "200 kHz (512 kS/s)"};
        QTest::newRow("inclusive both ends")
            << 8000 << 32000 << QStringList {"3200 Hz (8 kS/s)", "6400 Hz (16 kS/s)", "12.8 kHz (32 kS/s)"};
        QTest::newRow("one") << 512000 << 512000 << QStringList {"200 kHz (512 kS/s)"};
        QTest::newRow("between table rates") << 9000 << 15000 << QStringList {};
        QTest::newRow("inverted") << 64000 << 8000 << QStringList {};
    }

    void limits()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QStringList, entries);
        SampleRateSelector sel(nullptr, SampRate(min), SampRate(max));
        QCOMPARE(texts(sel), entries);
        // The limits are kept exactly as given, even where they are no table rates, as with 9000
        // and 15000.
        QCOMPARE(int(sel.minRate()), min);
        QCOMPARE(int(sel.maxRate()), max);
        for (int i = 0; i < sel.count(); ++i)
            QVERIFY(sel.itemData(i).toInt() >= min && sel.itemData(i).toInt() <= max);
        // With no entries there is no current one either, and both getters must then give 0.
        if (entries.isEmpty()) {
            QCOMPARE(int(sel.sampleRate()), 0);
            QCOMPARE(int(sel.bandwidth()), 0);
        }
    }

    void setSampleRate()
    {
        SampleRateSelector sel(nullptr, SAMP_RATE_1K, SAMP_RATE_32K);
        sel.setSampleRate(SAMP_RATE_16K);
        QCOMPARE(sel.sampleRate(), SAMP_RATE_16K);
        QCOMPARE(sel.currentText(), QString("6400 Hz (16 kS/s)"));
        QCOMPARE(sel.bandwidth(), SPEC_BW_6400);

        // The spy is connected after the valid choice, so the count covers only the two refused
        // rates. Those must leave the selection alone and emit nothing.
        QSignalSpy changed(&sel, QOverload<int>::of(&QComboBox::currentIndexChanged));
        sel.setSampleRate(SAMP_RATE_64K); // outside the limits
        QCOMPARE(sel.sampleRate(), SAMP_RATE_16K);
        sel.setSampleRate(SampRate(3000)); // not a table rate
        QCOMPARE(sel.sampleRate(), SAMP_RATE_16K);
        QCOMPARE(changed.count(), 0);
    }

    void changingLimitsRebuilds()
    {
        SampleRateSelector sel(nullptr, SAMP_RATE_1K, SAMP_RATE_512K);
        sel.setSampleRate(SAMP_RATE_256K);
        sel.setMaxRate(SAMP_RATE_64K);
        // From 1000 up to 64000 there are seven table rates. The chosen 256K is no longer among
        // them, so the selection falls back to the first entry.
        QCOMPARE(sel.count(), 7);
        QCOMPARE(sel.currentIndex(), 0);
        QCOMPARE(sel.sampleRate(), SAMP_RATE_1K);
        QCOMPARE(sel.maxRate(), SAMP_RATE_64K);

        sel.setSampleRate(SAMP_RATE_32K);
        sel.setMinRate(SAMP_RATE_16K);
        QCOMPARE(sel.count(), 3);
        // Only 16K, 32K and 64K remain. Although 32K is still on offer, the rebuild does not keep
        // it: the selection returns to the first entry. A caller that changes a limit has to set
        // its rate again.
        QCOMPARE(sel.sampleRate(), SAMP_RATE_16K);
    }

    void rateStrings_data()
    {
        QTest::addColumn<QString>("byIndex");
        QTest::addColumn<QString>("byRate");
        QTest::addColumn<QString>("byBandwidth");
        QTest::addColumn<QString>("expected");
        SampleRateSelector sel;
        QTest::newRow("index 5") << sel.rateString(5) << sel.rateString(SAMP_RATE_32K) << sel.rateString(SPEC_BW_12800)
                                 << "12.8 kHz (32 kS/s)";
        QTest::newRow("first") << sel.rateString(0) << sel.rateString(SAMP_RATE_1K) << sel.rateString(SPEC_BW_400)
                               << "400 Hz (1 kS/s)";
        QTest::newRow("outside the table")
            << sel.rateString(10) << sel.rateString(SampRate(44100)) << sel.rateString(SpectrumBw(17640)) << QString();
        QTest::newRow("negative index") << sel.rateString(-1) << sel.rateString(SampRate(0))
                                        << sel.rateString(SpectrumBw(0)) << QString();
    }

    void rateStrings()
    {
        QFETCH(QString, byIndex);
        QFETCH(QString, byRate);
        QFETCH(QString, byBandwidth);
        QFETCH(QString, expected);
        QCOMPARE(byIndex, expected);
        QCOMPARE(byRate, expected);
        QCOMPARE(byBandwidth, expected);
    }
};

QTEST_MAIN(TestSampleRateSelector)
#include "tst_samplerateselector.moc"
