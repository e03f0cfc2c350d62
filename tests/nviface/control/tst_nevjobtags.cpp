// SPDX-License-Identifier: MIT
#include "hcidevicelisttag.h"
#include "hcicontrolmodetag.h"
#include "hcidevtypetag.h"
#include "hciepochlogmodetag.h"
#include "hcifftloglentag.h"
#include "hcifftlogmodetag.h"
#include "hciwavloglentag.h"
#include "hciwavlogmodetag.h"
#include "nevauxmsgtag.h"
#include "nevauxpintag.h"
#include "nevdutycycleacttag.h"
#include "nevdutycycleigntimetag.h"
#include "nevdutycycletimetag.h"
#include "nevfftaccumtag.h"
#include "nevfftproctag.h"
#include "nevfftweighttag.h"
#include "nevjobtagregistry.h"
#include "nevlogmode.h"
#include "nevlogstarttimetag.h"
#include "nevptsbtwffttag.h"
#include "nevptsperffttag.h"
#include "nevspecloglentag.h"
#include "nevspeclogmodetag.h"
#include "nevspecreftag.h"
#include "nevspecsampratetag.h"
#include "nevwavbitdepthtag.h"
#include "nevwavbyteordertag.h"
#include "nevwavgaintag.h"
#include "nevwavloglentag.h"
#include "nevwavlogmodetag.h"
#include "nevwavsampleratetag.h"

#include <QtTest>

#include <functional>
#include <memory>

using TagCheck = std::function<QString()>;
// QVariant must know both types before they can serve as test data columns, and the macro has to
// stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(TagCheck)
Q_DECLARE_METATYPE(std::vector<uint16_t>)

namespace {

QByteArray serialized(const NevJobSettingsTag& tag, size_t* added = nullptr)
{
    // Eight spare bytes keep a slightly too long write inside the buffer, so it shows as a wrong
    // length instead of damaged memory. The 0xEE filling exposes bytes that were counted but not
    // written.
    QByteArray bytes(int(tag.serializedSize()) + 8, '\xEE');
    // Start from a non-zero size: serialize must add, not assign.
    size_t size = 100;
    tag.serialize(&size, reinterpret_cast<uint8_t*>(bytes.data()));
    if (added)
        *added = size - 100;
    bytes.truncate(int(size - 100));
    return bytes;
}

// Takes the value without its length prefix, so callers with a serialized tag pass mid(2). The end
// of value is the end of the payload for the reader. The caller owns the result, which is null for
// a key the registry does not know.
std::unique_ptr<NevJobSettingsTag> decoded(JobTagKey key, const QByteArray& value)
{
    ByteStream stream(reinterpret_cast<const uint8_t*>(value.constData()), size_t(value.size()));
    return std::unique_ptr<NevJobSettingsTag>(NevJobTagRegistry::deserialize(key, &stream));
}

// Builds a T from 7, sets 42 through the named setter and reads it back,
// then checks the key table decodes T's key into a T under the given name.
template <typename T, typename R>
TagCheck accessorCheck(R (T::*get)() const, void (T::*set)(R), const char* name)
{
    // Captures by copy because the check runs later, when its row is executed. Only the pointer in
    // name is copied, so the text must outlive the row, as the literals in ROW do.
    return [=]() -> QString {
        T tag(7);
        if ((tag.*get)() != 7)
            return "constructor value not read back";
        (tag.*set)(42);
        if ((tag.*get)() != 42)
            return "setter value not read back";
        const NevJobTagInfo* info = NevJobTagRegistry::findByName(name);
        if (!info || info->key != tag.key())
            return "name does not lead to the key";
        auto back = decoded(tag.key(), serialized(tag).mid(2));
        // The cast also gives null when nothing was decoded, so this covers both an unknown key
        // and a key bound to another class.
        auto* typed = dynamic_cast<T*>(back.get());
        if (!typed)
            return "key decodes to another class";
        if ((typed->*get)() != 42)
            return "value lost on the wire";
        // An empty string means success; otherwise the text tells which step failed first.
        return QString();
    };
}

} // namespace

// Qt Test runs the private slots as tests; a slot with a _data twin runs once for each row the
// twin adds. The tests share no state.
class TestNevJobTags : public QObject
{
    Q_OBJECT

private slots:
    void classesKeysAndAccessors_data();
    void classesKeysAndAccessors();
    void valueWireForm_data();
    void valueWireForm();
    void everyValueTagRoundTrips();
    void enumerationConstructorsKeepKey();
    void shortValueReadsZero();
    void deviceListWireForm_data();
    void deviceListWireForm();
    void deviceListReadsOnlyWhatIsThere_data();
    void deviceListReadsOnlyWhatIsThere();
    void deviceListEditing();
    void namesAndLogModeTexts();
};

void TestNevJobTags::classesKeysAndAccessors_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("classKey");
    QTest::addColumn<TagCheck>("check");

#define ROW(T, k, get, set, name)                                                                                      \
    QTest::newRow(#T) << (k) << int(T(0).key()) << accessorCheck<T>(&T::get, &T::set, name)
    ROW(NevAuxPinTag, 0, func, setFunc, "aux_pin");
    ROW(NevLogStartTimeTag, 1, time, setTime, "log_start_time");
    ROW(NevSpecSampRateTag, 2, rate, setRate, "spec_samp_rate");
    ROW(NevSpecRefTag, 3, reference, setReference, "spec_ref");
    ROW(NevPtsPerFftTag, 4, points, setPoints, "pts_per_fft");
    ROW(NevPtsBtwFftTag, 5, points, setPoints, "pts_btw_fft");
    ROW(NevFftProcTag, 6, value, setValue, "fft_proc");
    ROW(NevFftAccumTag, 7, value, setValue, "fft_accum");
    ROW(NevFftWeightTag, 8, value, setValue, "fft_weight");
    ROW(NevSpecLogModeTag, 9, value, setValue, "spec_log_mode");
    ROW(NevSpecLogLenTag, 10, value, setValue, "spec_log_len");
    ROW(NevDutyCycleTimeTag, 11, value, setValue, "duty_cycle_time");
    ROW(NevDutyCycleActTag, 12, value, setValue, "duty_cycle_act");
    ROW(NevDutyCycleIgnTimeTag, 13, value, setValue, "duty_cycle_ign_time");
    ROW(NevWavSampleRateTag, 14, value, setValue, "wav_sample_rate");
    ROW(NevWavBitDepthTag, 15, value, setValue, "wav_bit_depth");
    ROW(NevWavGainTag, 16, value, setValue, "wav_gain");
    ROW(NevWavByteOrderTag, 17, value, setValue, "wav_byte_order");
    ROW(NevWavLogModeTag, 18, value, setValue, "wav_log_mode");
    ROW(NevWavLogLenTag, 19, value, setValue, "wav_log_len");
    ROW(NevAuxMsgTag, 20, msgType, setMsgType, "aux_msg");
    ROW(HciDevTypeTag, 0x4001, value, setValue, "hci_dev_type");
    ROW(HciControlModeTag, 0x4002, value, setValue, "hci_control_mode");
    ROW(HciWavLogModeTag, 0x4003, value, setValue, "hci_wav_log_mode");
    ROW(HciFftLogModeTag, 0x4004, value, setValue, "hci_fft_log_mode");
    ROW(HciEpochLogModeTag, 0x4005, value, setValue, "hci_epoch_log_mode");
    ROW(HciWavLogLenTag, 0x4006, value, setValue, "hci_wav_log_len");
    ROW(HciFftLogLenTag, 0x4007, value, setValue, "hci_fft_log_len");
#undef ROW
}

void TestNevJobTags::classesKeysAndAccessors()
{
    QFETCH(int, key);
    QFETCH(int, classKey);
    QFETCH(TagCheck, check);
    QCOMPARE(classKey, key);
    QCOMPARE(check(), QString());
}

void TestNevJobTags::valueWireForm_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("spec log length 1") << int(TAG_SPEC_LOG_LEN) << qint64(1) << QByteArray::fromHex("040001000000");
    QTest::newRow("spec reference -20") << int(TAG_SPEC_REF) << qint64(-20) << QByteArray::fromHex("0400ecffffff");
    QTest::newRow("start time negative") << int(TAG_LOG_START_TIME) << qint64(-2147483647 - 1)
                                         << QByteArray::fromHex("040000000080");
    QTest::newRow("gain 48") << int(TAG_WAV_GAIN) << qint64(48) << QByteArray::fromHex("040030000000");
    QTest::newRow("rate 512000") << int(TAG_WAV_SAMPLE_RATE) << qint64(512000) << QByteArray::fromHex("040000d00700");
    QTest::newRow("unsigned top value") << int(TAG_HCI_FFT_LOG_LEN) << qint64(4294967295LL)
                                        << QByteArray::fromHex("0400ffffffff");
}

void TestNevJobTags::valueWireForm()
{
    QFETCH(int, key);
    QFETCH(qint64, value);
    QFETCH(QByteArray, bytes);

    const NevJobTagInfo* info = NevJobTagRegistry::find(JobTagKey(key));
    QVERIFY(info);
    std::unique_ptr<NevJobSettingsTag> tag(info->fromValue(value));
    size_t added = 0;
    QCOMPARE(serialized(*tag, &added).toHex(), bytes.toHex());
    // Two bytes of length plus four of value; the size announced by serializedSize must equal the
    // size really added.
    QCOMPARE(added, size_t(6));
    QCOMPARE(tag->serializedSize(), size_t(6));

    // Decodes the bytes from the table, not the tag's own output, so reading is checked
    // independently of writing.
    auto back = decoded(JobTagKey(key), bytes.mid(2));
    QVERIFY(back);
    QCOMPARE(int(back->key()), key);
    int64_t read = 0;
    QVERIFY(NevJobTagRegistry::valueOf(*back, &read));
    QCOMPARE(qint64(read), value);
}

void TestNevJobTags::everyValueTagRoundTrips()
{
    // A value with every byte distinct catches a class that swaps, drops or
    // sign-extends bytes; the signed ones get a negative value.
    for (const NevJobTagInfo& info : NevJobTagRegistry::all()) {
        if (info.isList)
            continue;
        // 0x89ABCDEF has its top bit set, so a detour through a signed 32-bit type would turn it
        // negative and fail the comparison.
        const int64_t value = info.isSigned ? int64_t(-0x12345678) : int64_t(0x89ABCDEF);
        std::unique_ptr<NevJobSettingsTag> tag(info.fromValue(value));
        QCOMPARE(tag->key(), info.key);
        auto back = decoded(info.key, serialized(*tag).mid(2));
        int64_t read = 0;
        // The loop has no row names, so the message tells which tag broke. Testing back first
        // keeps a null from being dereferenced.
        QVERIFY2(back && NevJobTagRegistry::valueOf(*back, &read), info.name);
        QCOMPARE(read, value);
    }
}

void TestNevJobTags::enumerationConstructorsKeepKey()
{
    // Building from an enumerator must store the plain rate, 256000 here, under the same key as
    // building from the number.
    NevSpecSampRateTag rate(SAMP_RATE_256K);
    QCOMPARE(rate.key(), NevSpecSampRateTag(256000u).key());
    QCOMPARE(rate.rate(), 256000u);
    rate.setRate(SAMP_RATE_1K);
    QCOMPARE(rate.rate(), 1000u);

    NevWavLogModeTag wavMode(LOG_MODE_EPOCH_TRIGGER);
    QCOMPARE(int(wavMode.key()), int(TAG_WAV_LOG_MODE));
    QCOMPARE(wavMode.value(), 2u);
    HciFftLogModeTag hciMode(LOG_MODE_ON);
    QCOMPARE(int(hciMode.key()), int(TAG_HCI_FFT_LOG_MODE));
    QCOMPARE(hciMode.value(), 1u);
    QCOMPARE(int(NevWavSampleRateTag(SAMP_RATE_64K).key()), int(TAG_WAV_SAMPLE_RATE));
}

void TestNevJobTags::shortValueReadsZero()
{
    // Only two of the four value bytes arrive before the end of the payload.
    auto tag = decoded(TAG_WAV_GAIN, QByteArray::fromHex("3412"));
    auto* gain = dynamic_cast<NevWavGainTag*>(tag.get());
    QVERIFY(gain);
    // 34 12 fill the two low bytes and the missing high ones count as zero: 0x00001234.
    QCOMPARE(gain->value(), 0x1234u);

    auto none = decoded(TAG_SPEC_REF, QByteArray());
    QCOMPARE(dynamic_cast<NevSpecRefTag*>(none.get())->reference(), 0);
}

void TestNevJobTags::deviceListWireForm_data()
{
    QTest::addColumn<std::vector<uint16_t>>("serials");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << std::vector<uint16_t> {} << QByteArray::fromHex("02000000");
    QTest::newRow("three, padded") << std::vector<uint16_t> {1, 2, 3}
                                   << QByteArray::fromHex("0a00030001000200030000 00").replace(' ', "");
    QTest::newRow("one, padded") << std::vector<uint16_t> {0xBEEF} << QByteArray::fromHex("06000100efbe0000");
    QTest::newRow("two, no pad") << std::vector<uint16_t> {0x1234, 0xABCD} << QByteArray::fromHex("060002003412cdab");
}

void TestNevJobTags::deviceListWireForm()
{
    QFETCH(std::vector<uint16_t>, serials);
    QFETCH(QByteArray, bytes);

    HciDeviceListTag tag(serials);
    QCOMPARE(int(tag.key()), 0x8000);
    size_t added = 0;
    QCOMPARE(serialized(tag, &added).toHex(), bytes.toHex());
    QCOMPARE(added, size_t(bytes.size()));
    QCOMPARE(tag.serializedSize(), size_t(bytes.size()));

    // The padding is still in these bytes; the count must stop the reader before it, or a serial 0
    // would join the list.
    auto back = decoded(TAG_HCI_DEVICE_LIST, bytes.mid(2));
    auto* list = dynamic_cast<HciDeviceListTag*>(back.get());
    QVERIFY(list);
    QCOMPARE(list->deviceList(), serials);
}

void TestNevJobTags::deviceListReadsOnlyWhatIsThere_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<std::vector<uint16_t>>("serials");

    QTest::newRow("count 2, one serial") << QByteArray::fromHex("02000700") << std::vector<uint16_t> {7};
    QTest::newRow("count 65535, two serials") << QByteArray::fromHex("ffff01000200") << std::vector<uint16_t> {1, 2};
    QTest::newRow("half a serial") << QByteArray::fromHex("0300050006") << std::vector<uint16_t> {5};
    QTest::newRow("count cut short") << QByteArray::fromHex("01") << std::vector<uint16_t> {};
    QTest::newRow("nothing") << QByteArray() << std::vector<uint16_t> {};
}

void TestNevJobTags::deviceListReadsOnlyWhatIsThere()
{
    QFETCH(QByteArray, value);
    QFETCH(std::vector<uint16_t>, serials);

    auto back = decoded(TAG_HCI_DEVICE_LIST, value);
    auto* list = dynamic_cast<HciDeviceListTag*>(back.get());
    QVERIFY(list);
    QCOMPARE(list->deviceList(), serials);
}

void TestNevJobTags::deviceListEditing()
{
    HciDeviceListTag tag;
    tag.addDevice(5);
    tag.addDevice(9);
    tag.addDevice(5);
    QCOMPARE(tag.deviceList(), (std::vector<uint16_t> {5, 9, 5}));
    tag.removeDevice(5);
    QCOMPARE(tag.deviceList(), (std::vector<uint16_t> {9, 5}));
    QVERIFY(tag.containsDevice(5));
    tag.removeDevice(4);
    QCOMPARE(tag.deviceList(), (std::vector<uint16_t> {9, 5}));
    tag.removeDevice(5);
    QVERIFY(!tag.containsDevice(5));
    QVERIFY(tag.containsDevice(9));
}

void TestNevJobTags::namesAndLogModeTexts()
{
    // Equal pointers mean the same registry entry. The lookup accepts a TAG_ prefix and ignores
    // case.
    QCOMPARE(NevJobTagRegistry::findByName("TAG_WAV_GAIN"), NevJobTagRegistry::find(TAG_WAV_GAIN));
    QCOMPARE(NevJobTagRegistry::findByName("Wav_Gain"), NevJobTagRegistry::find(TAG_WAV_GAIN));
    QVERIFY(!NevJobTagRegistry::findByName("wav_gainx"));
    // No tag has key 0x0100, so both the lookup and the decoding give null.
    QVERIFY(!NevJobTagRegistry::find(0x0100));
    QByteArray nothing;
    QVERIFY(!decoded(0x0100, nothing));

    QCOMPARE(QString(nevLogModeText(LOG_MODE_OFF)), QString("Logging Off"));
    QCOMPARE(QString(nevLogModeText(LOG_MODE_ON)), QString("Logging On"));
    QCOMPARE(QString(nevLogModeText(LOG_MODE_EPOCH_TRIGGER)), QString("Epoch Trigger"));

    // The list prints in stored order, unsorted.
    QCOMPARE(NevJobTagRegistry::valueText(HciDeviceListTag({3, 1})), std::string("3,1"));
    QCOMPARE(NevJobTagRegistry::valueText(NevSpecRefTag(-20)), std::string("-20"));
}

// Runs without an application object, as nothing here needs an event loop. The moc output is
// included below because the Q_OBJECT class is declared in a .cpp.
QTEST_APPLESS_MAIN(TestNevJobTags)
#include "tst_nevjobtags.moc"
