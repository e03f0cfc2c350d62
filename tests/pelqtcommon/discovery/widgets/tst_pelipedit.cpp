// SPDX-License-Identifier: MIT
// The address editor driven by real key and mouse events, as a user at
// the keyboard drives it.

#include "pelipedit.h"
#include "pelipoctetedit.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A window holding a line edit before the editor and one after it, so that
// focus can enter and leave the editor.
struct Host
{
    // Owns the widgets below, which are its children; the plain pointers stay valid as long as the
    // window does.
    QWidget window;
    QLineEdit* before;
    PelIpEdit* edit;
    QLineEdit* after;
    QList<PelIpOctetEdit*> octets;

    Host()
    {
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        // Qt's default tab order is the order of creation, so the editor has to be made between
        // the two line edits for Tab to leave its last octet towards "after".
        edit = new PelIpEdit(&window);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(edit);
        layout->addWidget(after);
        // The tests use the index as the octet's position, 0 being the leftmost; structure()
        // checks that this order matches the layout.
        octets = edit->findChildren<PelIpOctetEdit*>();
        window.show();
        // Key focus goes to the active window, so the tests also wait for activation before they
        // set it.
        QApplication::setActiveWindow(&window);
    }

    // Gives -1 when the focus is outside the octets: the cast then yields null, which is not in
    // the list.
    int focusedOctet() const { return octets.indexOf(qobject_cast<PelIpOctetEdit*>(QApplication::focusWidget())); }

    QStringList texts() const
    {
        QStringList t;
        for (auto* o : octets)
            t << o->text();
        return t;
    }
};

// Keys as a user types them, each sent to whatever has the focus: plain
// characters, and <Left>, <Right>, <Back>, <Del>, <End>, <Tab>, <Ret>.
void type(const QString& keys)
{
    static const QMap<QString, Qt::Key> named = {
        {"Left", Qt::Key_Left},
        {"Right", Qt::Key_Right},
        {"Back", Qt::Key_Backspace},
        {"Del", Qt::Key_Delete},
        {"End", Qt::Key_End},
        {"Tab", Qt::Key_Tab},
        {"Ret", Qt::Key_Return},
        {"Home", Qt::Key_Home},
    };
    for (int i = 0; i < keys.size(); ++i) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        if (keys[i] == '<') {
            const int end = keys.indexOf('>', i);
            const QString name = keys.mid(i + 1, end - i - 1);
            QVERIFY2(named.contains(name), qPrintable(name));
            QTest::keyClick(target, named.value(name));
            i = end;
        } else if (keys[i] == ' ') {
            QTest::keyClick(target, Qt::Key_Space);
        } else if (keys[i] == '.') {
            QTest::keyClick(target, Qt::Key_Period, Qt::NoModifier);
        } else {
            QTest::keyClick(target, keys[i].toLatin1());
        }
    }
}

} // namespace

// The functions ending in _data supply the rows for the test of the same name, which Qt Test runs
// once per row.
class TestPelIpEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keys_data();
    void keys();
    void leavingReportsOctetThenEntry_data();
    void leavingReportsOctetThenEntry();
    void clickSelectsWholeOctetOnce();
    void jumpDoesNotSelect();
    void jumpToOctetSelects();
    void subnetRule_data();
    void subnetRule();
    void valuesAndTexts();
    void structure();
};

void TestPelIpEdit::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so the octet type must be registered before
    // octetEdited is spied on.
    qRegisterMetaType<PelIpOctet>();
}

void TestPelIpEdit::keys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("finished");

    QTest::newRow("third digit moves on") << 0 << "192" << QStringList {"192", "", "", ""} << 1 << 0;
    QTest::newRow("dot after digits moves on") << 0 << "10." << QStringList {"10", "", "", ""} << 1 << 0;
    QTest::newRow("dot in empty field does nothing") << 0 << "." << QStringList {"", "", "", ""} << 0 << 0;
    QTest::newRow("dot in the middle is not inserted") << 0 << "12<Left>." << QStringList {"12", "", "", ""} << 0 << 0;
    QTest::newRow("space from empty field") << 0 << " " << QStringList {"", "", "", ""} << 1 << 0;
    QTest::newRow("space from the middle") << 0 << "12<Left> " << QStringList {"12", "", "", ""} << 1 << 0;
    QTest::newRow("right at the end moves on") << 0 << "7<Right>" << QStringList {"7", "", "", ""} << 1 << 0;
    QTest::newRow("right inside stays") << 0 << "12<Left><Right>" << QStringList {"12", "", "", ""} << 0 << 0;
    QTest::newRow("whole address") << 0 << "192.168.1.10" << QStringList {"192", "168", "1", "10"} << 3 << 0;
    QTest::newRow("backspace at start goes back, deletes nothing")
        << 0 << "192<Back>" << QStringList {"192", "", "", ""} << 0 << 0;
    QTest::newRow("left at start goes back") << 1 << "5<Left><Left>" << QStringList {"", "5", "", ""} << 0 << 0;
    QTest::newRow("backspace inside deletes") << 0 << "12<Back>" << QStringList {"1", "", "", ""} << 0 << 0;
    QTest::newRow("back out of the first finishes") << 0 << "<Back>" << QStringList {"", "", "", ""} << 0 << 1;
    QTest::newRow("left out of the first finishes") << 0 << "<Left>" << QStringList {"", "", "", ""} << 0 << 1;
    QTest::newRow("third digit of the last finishes") << 3 << "123" << QStringList {"", "", "", "123"} << 3 << 1;
    QTest::newRow("space in the last finishes") << 3 << "4 " << QStringList {"", "", "", "4"} << 3 << 1;
    QTest::newRow("right at end of the last finishes") << 3 << "4<Right>" << QStringList {"", "", "", "4"} << 3 << 1;
    QTest::newRow("dot after digits in the last finishes") << 3 << "4." << QStringList {"", "", "", "4"} << 3 << 1;
    QTest::newRow("value above 255 refused") << 0 << "256" << QStringList {"25", "", "", ""} << 0 << 0;
    QTest::newRow("fourth digit refused") << 0 << "123<Left>4" << QStringList {"123", "", "", ""} << 1 << 0;
    QTest::newRow("end in a full field moves on") << 0 << "25<Left>1<End>" << QStringList {"215", "", "", ""} << 1 << 0;
    QTest::newRow("delete at the end of a full field moves on")
        << 0 << "123<Left><Del>" << QStringList {"123", "", "", ""} << 1 << 0;
    QTest::newRow("letters refused") << 0 << "ab" << QStringList {"", "", "", ""} << 0 << 0;
    QTest::newRow("minus sign refused") << 0 << "-5" << QStringList {"5", "", "", ""} << 0 << 0;
    QTest::newRow("letter between digits refused") << 0 << "2x5" << QStringList {"25", "", "", ""} << 0 << 0;
}

void TestPelIpEdit::keys()
{
    QFETCH(int, start);
    QFETCH(QString, keys);
    QFETCH(QStringList, texts);
    QFETCH(int, focus);
    QFETCH(int, finished);

    Host host;
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    host.octets[start]->setFocus();
    QCOMPARE(host.focusedOctet(), start);
    // Created after the focus was set, so that only the keys under test can add to the count.
    QSignalSpy finishedSpy(host.edit, &PelIpEdit::editingFinished);
    type(keys);
    QCOMPARE(host.texts(), texts);
    QCOMPARE(host.focusedOctet(), focus);
    QCOMPARE(finishedSpy.count(), finished);
}

void TestPelIpEdit::leavingReportsOctetThenEntry_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("edited");
    QTest::addColumn<int>("finished");

    QTest::newRow("tab between own fields") << 1 << "17"
                                            << "<Tab>" << QList<int> {SecondOctet} << 0;
    QTest::newRow("tab out of the last") << 3 << "17"
                                         << "<Tab>" << QList<int> {FourthOctet} << 1;
    QTest::newRow("tab out of an empty field") << 1 << ""
                                               << "<Tab>" << QList<int> {} << 0;
    QTest::newRow("return in a field") << 2 << "5"
                                       << "<Ret>" << QList<int> {ThirdOctet} << 0;
    QTest::newRow("jump between own fields") << 0 << "3"
                                             << "." << QList<int> {FirstOctet} << 0;
}

void TestPelIpEdit::leavingReportsOctetThenEntry()
{
    QFETCH(int, start);
    QFETCH(QString, text);
    QFETCH(QString, keys);
    QFETCH(QList<int>, edited);
    QFETCH(int, finished);

    // Both signals, in the order they come; outlives the editor, which
    // reports once more when its window goes.
    QStringList order;
    Host host;
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    host.octets[start]->setFocus();
    // Typed before the signals are connected, so the log starts with the keys under test.
    type(text);
    connect(host.edit, &PelIpEdit::octetEdited, [&](PelIpOctet o) { order << QString::number(o); });
    connect(host.edit, &PelIpEdit::editingFinished, [&] { order << QStringLiteral("finished"); });
    type(keys);
    const QStringList seen = order;

    // Builds the log that must come out: the octets first, then "finished". For Tab from the
    // fourth octet that is its number followed by one "finished"; the other way round would fail.
    QStringList expected;
    for (int o : edited)
        expected << QString::number(o);
    for (int i = 0; i < finished; ++i)
        expected << QStringLiteral("finished");
    QCOMPARE(seen, expected);
}

void TestPelIpEdit::clickSelectsWholeOctetOnce()
{
    Host host;
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    host.edit->setAddress(PelIpAddr(0xC0A8010Au));
    // The focus has to be outside the editor, so that the click is what brings it into the octet.
    host.before->setFocus();

    PelIpOctetEdit* second = host.octets[1];
    // The click is near the left edge, where an ordinary click would merely place the cursor;
    // selecting 168 is the editor's own doing.
    QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(2, second->height() / 2));
    QCOMPARE(QApplication::focusWidget(), second);
    QCOMPARE(second->selectedText(), QStringLiteral("168"));
    // Typing replaces the whole octet.
    type("4");
    QCOMPARE(second->text(), QStringLiteral("4"));

    // A second click in the focused field places the cursor, no selection.
    second->setText(QStringLiteral("200"));
    // The octet still has the focus, and setText() leaves nothing selected, so a selection found
    // afterwards could only come from this click.
    QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(2, second->height() / 2));
    QVERIFY(!second->hasSelectedText());
}

void TestPelIpEdit::jumpDoesNotSelect()
{
    Host host;
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    host.edit->setAddress(PelIpAddr(0x0A000001u));
    host.octets[0]->setFocus();
    // Puts the cursor at the end without selecting. The space then moves on to the second octet,
    // where the 0 that was already there must stay unselected.
    host.octets[0]->end(false);
    type(" ");
    QCOMPARE(host.focusedOctet(), 1);
    QVERIFY(!host.octets[1]->hasSelectedText());
    // And the next click release does not select either: it was a jump.
    QTest::mouseClick(host.octets[1], Qt::LeftButton);
    QVERIFY(!host.octets[1]->hasSelectedText());
}

void TestPelIpEdit::jumpToOctetSelects()
{
    Host host;
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    host.edit->setAddress(PelIpAddr(0x7F000001u));
    // Starts from outside the editor. A jump asked for by code selects the octet it goes to,
    // whereas a jump made by typing does not.
    host.after->setFocus();
    host.edit->jumpToOctet(FirstOctet);
    QCOMPARE(host.focusedOctet(), 0);
    QCOMPARE(host.octets[0]->selectedText(), QStringLiteral("127"));
}

void TestPelIpEdit::subnetRule_data()
{
    QTest::addColumn<QStringList>("octets");
    QTest::addColumn<bool>("valid");
    QTest::newRow("/24") << QStringList {"255", "255", "255", "0"} << true;
    QTest::newRow("/23") << QStringList {"255", "255", "254", "0"} << true;
    QTest::newRow("/8") << QStringList {"255", "0", "0", "0"} << true;
    QTest::newRow("/31") << QStringList {"255", "255", "255", "254"} << true;
    QTest::newRow("/0") << QStringList {"0", "0", "0", "0"} << true;
    QTest::newRow("empty") << QStringList {"", "", "", ""} << true;
    QTest::newRow("/24 with empty last") << QStringList {"255", "255", "255", ""} << true;
    QTest::newRow("all ones") << QStringList {"255", "255", "255", "255"} << false;
    QTest::newRow("hole") << QStringList {"255", "0", "255", "0"} << false;
    QTest::newRow("leading zero") << QStringList {"0", "255", "255", "255"} << false;
    QTest::newRow("gap in an octet") << QStringList {"255", "253", "0", "0"} << false;
}

void TestPelIpEdit::subnetRule()
{
    QFETCH(QStringList, octets);
    QFETCH(bool, valid);
    // Not shown, because the rule reads the texts and needs no focus.
    QWidget parent;
    PelIpEdit edit(&parent);
    auto fields = edit.findChildren<PelIpOctetEdit*>();
    for (int i = 0; i < 4; ++i)
        fields[i]->setText(octets[i]);
    QCOMPARE(edit.isValidSubnetMask(), valid);
}

void TestPelIpEdit::valuesAndTexts()
{
    QWidget parent;
    PelIpEdit edit(&parent);
    QSignalSpy edited(&edit, &PelIpEdit::octetEdited);
    QSignalSpy finished(&edit, &PelIpEdit::editingFinished);
    auto fields = edit.findChildren<PelIpOctetEdit*>();

    QVERIFY(edit.isEmpty());
    edit.setAddress(PelIpAddr(0xC0A8000Au));
    QCOMPARE(QStringList({fields[0]->text(), fields[1]->text(), fields[2]->text(), fields[3]->text()}),
        (QStringList {"192", "168", "0", "10"}));
    QCOMPARE(edit.address(), PelIpAddr(0xC0A8000Au));
    QCOMPARE(edit.octetValue(SecondOctet), uint8_t(168));

    fields[1]->clear();
    QCOMPARE(edit.address(), PelIpAddr(0xC000000Au));
    QCOMPARE(edit.octetValue(SecondOctet), uint8_t(0));
    edit.setOctetValue(ThirdOctet, 7);
    QCOMPARE(fields[2]->text(), QStringLiteral("7"));

    edit.clear();
    QVERIFY(edit.isEmpty());
    fields[2]->setText(QStringLiteral("1"));
    QVERIFY(!edit.isEmpty());
    QVERIFY(edit.isValidIp());
    // Code that sets text reports nothing.
    QCOMPARE(edited.count(), 0);
    QCOMPARE(finished.count(), 0);
}

void TestPelIpEdit::structure()
{
    QWidget parent;
    PelIpEdit edit(&parent);
    auto fields = edit.findChildren<PelIpOctetEdit*>();
    // The other tests index the octets 0 to 3 without checking, so the number is pinned here.
    QCOMPARE(fields.size(), 4);
    for (auto* f : fields)
        QCOMPARE(f->maxLength(), 3);
    // Seven line edits in a row: octet, dot, octet, dot, octet, dot, octet.
    QLayout* layout = edit.layout();
    QCOMPARE(layout->count(), 7);
    for (int i = 0; i < 7; ++i) {
        auto* le = qobject_cast<QLineEdit*>(layout->itemAt(i)->widget());
        QVERIFY(le);
        // Odd places hold the dots. They are read-only and take no focus, so that Tab and clicks
        // pass them by. Even places hold the octets: place 4 is octet 2.
        if (i % 2) {
            QCOMPARE(le->text(), QStringLiteral("."));
            QVERIFY(le->isReadOnly());
            QCOMPARE(le->focusPolicy(), Qt::NoFocus);
        } else {
            QCOMPARE(le, static_cast<QLineEdit*>(fields[i / 2]));
        }
    }
}

QTEST_MAIN(TestPelIpEdit)
#include "tst_pelipedit.moc"
