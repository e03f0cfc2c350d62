// SPDX-License-Identifier: MIT
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the gallery program as the docs script does and checks what it writes.
class TestGallery : public QObject
{
    Q_OBJECT

private:
    QString program() const { return qEnvironmentVariable("VANTOR_BIN_DIR") + "/vantor-gallery"; }

    QByteArray run(const QStringList& args, int* exitCode)
    {
        QProcess p;
        // Standard error stays out of the returned bytes, so a warning cannot pass for a line of
        // the list.
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(program(), args);
        if (!p.waitForFinished(60000)) {
            // A timeout and a crash both end as exit code -1, which no caller can take for
            // success.
            p.kill();
            *exitCode = -1;
            return QByteArray();
        }
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return p.readAllStandardOutput();
    }

    // The ids are the first tab-separated column of --list. A failed run gives an empty list,
    // which shotsAtFormSizes() refuses, since its loop would otherwise check next to nothing.
    QStringList ids()
    {
        int code = 0;
        QStringList out;
        for (const QByteArray& line : run({"--list"}, &code).split('\n'))
            if (!line.isEmpty())
                out << QString::fromUtf8(line.split('\t').value(0));
        return code == 0 ? out : QStringList();
    }

private slots:
    void listsEveryWidget()
    {
        QStringList listed = ids();
        for (const char* id : {"samplerateselector", "pelwavsettingspane", "pelfftsettingspane", "peldutycyclepane",
                 "pelspecrumprocpane", "pelchanlist", "pelrecordcontrols"})
            QVERIFY2(listed.contains(id), id);
        // removeDuplicates() returns how many entries it took out, so 0 means that each id was
        // listed once.
        QCOMPARE(listed.removeDuplicates(), 0);
    }

    void shotsAtFormSizes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        int code = -1;
        run({"--shots", dir.path()}, &code);
        QCOMPARE(code, 0);
        QStringList all = ids();
        QVERIFY(!all.isEmpty());
        // Besides one picture per widget the run writes gallery.png, which has no id in the list.
        all << "gallery";
        for (const QString& id : qAsConst(all)) {
            QImage image(dir.filePath(id + ".png"));
            QVERIFY2(!image.isNull(), qPrintable(id));
            QVERIFY2(image.width() > 20 && image.height() > 10, qPrintable(id));
        }
        // A form whose content fits its designed size is shot at that size
        // (others grow to what the platform's fonts need).
        QCOMPARE(QImage(dir.filePath("pelchanlist.png")).size(), QSize(155, 455));
    }

    void unknownWidgetFails()
    {
        QTemporaryDir dir;
        int code = 0;
        run({"--shots", dir.path(), "--only", "nosuchwidget"}, &code);
        QVERIFY(code != 0);
        run({"--shots", dir.path(), "--only", "pelchanlist"}, &code);
        QCOMPARE(code, 0);
        // Both runs used the same folder, so this also shows that the failed one left no file
        // behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"pelchanlist.png"});
    }
};

// No GUI application is needed here: the widgets live in the gallery's process, and QImage reads
// files without one.
QTEST_GUILESS_MAIN(TestGallery)
#include "tst_gallery.moc"
