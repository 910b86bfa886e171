/*
 * Tests RegistryKey, a key and value store kept as INI files under a config root. A key such as
 * \Software\Ombrix\DecklinkCard maps to Software/Ombrix/DecklinkCard.ini, and a subkey goes into a
 * folder beside that file. Values keep one of three kinds (string, integer or binary), written
 * with tags such as "int:". The fixture gives each test a fresh empty root and can read the raw
 * files in it. The tests cover names that ignore case but keep their first spelling, creating and
 * removing keys, refusing names that could leave the root, file modes, reading hand-written files
 * leniently, two processes writing at once, and writes that fail partway, after which the file
 * must stay byte for byte. registryLog and previousHandler capture messages of the
 * "ombrix.registry" category for the test that needs them.
 */
#include "platform/system/Registry.h"
#include "support/Marker.h"
#include "support/ShortWrites.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <limits>
#include <optional>

using namespace ombrix;
using namespace ombrix::test;

namespace {

class Registry : public ::testing::Test {
protected:
    // ConfigDir::Empty gives each test a root with no keys, and root holds its path for the
    // raw-file checks.
    void SetUp() override { root = test::freshConfigDir(test::ConfigDir::Empty); }

    // Returns "<missing>" instead of an empty string, so a missing file cannot pass for an empty
    // one.
    QString read(const QString& relative) const
    {
        QFile file(root + u'/' + relative);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }

    // Keeps the permission bits together with setuid, setgid and sticky (mask 07777), so a private
    // folder reads exactly 0700. Returns -1 when stat fails.
    static int mode(const QString& path)
    {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    QString root;
};

const QString CardKey = QStringLiteral("\\Software\\Ombrix\\DecklinkCard");

// Pads to six digits, so 42 gives "c000042". The counter's final value shows which write to it
// landed last.
QString counterText(int i)
{
    return QStringLiteral("c%1").arg(i, 6, 10, QLatin1Char('0'));
}

TEST_F(Registry, ValuesKeepTheirKindAndContent)
{
    struct Case {
        const char* name;
        RegistryKind kind;
        QString text;
        qint32 integer;
        QByteArray bytes;
    };
    // Strings that look like the file's own tags ("int:5", "bin:00ff", "@ByteArray(x)"), along
    // with edge spaces, quotes, separators and control characters, must come back as the same
    // strings of kind String.
    const Case cases[] = {
        {"StringOne", RegistryKind::String, QStringLiteral("1"), 0, {}},
        {"StringEmpty", RegistryKind::String, QString(), 0, {}},
        {"StringTagged", RegistryKind::String, QStringLiteral("int:5"), 0, {}},
        {"StringHex", RegistryKind::String, QStringLiteral("bin:00ff"), 0, {}},
        {"StringAt", RegistryKind::String, QStringLiteral("@ByteArray(x)"), 0, {}},
        {"StringSpaces", RegistryKind::String, QStringLiteral("  lead, trail  "), 0, {}},
        {"StringText", RegistryKind::String,
         QString::fromUtf8("L\xc3\xa4yer \"1\"; a=b\n\tnext \xe2\x82\xac \xe6\x97\xa5 \xf0\x9f\x98\x80 \\ end"), 0, {}},
        // Hex digits right behind an escaped control character or NUL stay digits.
        {"StringEscapes", RegistryKind::String, QString::fromUtf8("\x01" "af" "\x1f" "09" "\x7f" "E") + QChar(0) + QStringLiteral("12"), 0, {}},
        {"IntOne", RegistryKind::Integer, {}, 1, {}},
        {"IntZero", RegistryKind::Integer, {}, 0, {}},
        {"IntNegative", RegistryKind::Integer, {}, -10, {}},
        {"IntMin", RegistryKind::Integer, {}, std::numeric_limits<qint32>::min(), {}},
        {"IntMax", RegistryKind::Integer, {}, std::numeric_limits<qint32>::max(), {}},
        {"BinEmpty", RegistryKind::Binary, {}, 0, QByteArray()},
        {"Data", RegistryKind::Binary, {}, 0, QByteArray("\x00\x01\xff\x80=\n", 6)},
    };
    RegistryKey writer(CardKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        switch (c.kind) {
        case RegistryKind::String:
            ASSERT_TRUE(writer.writeString(name, c.text));
            break;
        case RegistryKind::Integer:
            ASSERT_TRUE(writer.writeInteger(name, c.integer));
            break;
        // Only binary cases reach the default branch.
        default:
            ASSERT_TRUE(writer.writeBinary(name, c.bytes));
            break;
        }
    }
    const RegistryKey reader(CardKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(reader.kind(name), c.kind);
        // Reads are typed: asking for a value as another kind gives an empty optional, not a
        // converted value.
        EXPECT_EQ(reader.readString(name).has_value(), c.kind == RegistryKind::String);
        EXPECT_EQ(reader.readInteger(name).has_value(), c.kind == RegistryKind::Integer);
        EXPECT_EQ(reader.readBinary(name).has_value(), c.kind == RegistryKind::Binary);
        if (c.kind == RegistryKind::String) {
            EXPECT_EQ(reader.readString(name).value_or(QStringLiteral("<none>")), c.text);
        } else if (c.kind == RegistryKind::Integer) {
            EXPECT_EQ(reader.readInteger(name).value_or(12345), c.integer);
        } else {
            EXPECT_EQ(reader.readBinary(name).value_or("<none>"), c.bytes);
        }
    }
    // The count equals the number of cases, so no name is duplicated and nothing extra is stored.
    EXPECT_EQ(reader.valueNames().size(), qsizetype(std::size(cases)));
    EXPECT_EQ(reader.kind(QStringLiteral("Missing")), RegistryKind::None);
    EXPECT_FALSE(reader.readString(QStringLiteral("Missing")).has_value());

    // Overwriting with another kind replaces the kind as well.
    ASSERT_TRUE(writer.writeInteger(QStringLiteral("StringOne"), 7));
    EXPECT_EQ(reader.kind(QStringLiteral("StringOne")), RegistryKind::Integer);
    EXPECT_EQ(reader.readInteger(QStringLiteral("StringOne")), 7);

    // The file is plain text a person can read.
    const QString text = read(QStringLiteral("Software/Ombrix/DecklinkCard.ini"));
    // Integers are kept as text with the "int:" tag, and the overwritten StringOne now carries
    // that tag too.
    EXPECT_TRUE(text.contains(QStringLiteral("IntNegative=int:-10"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("StringOne=int:7"))) << text.toStdString();
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    ASSERT_TRUE(RegistryKey(QStringLiteral("SOFTWARE\\Ombrix\\DecklinkCard")).writeString(QStringLiteral("LayerName0"),
                                                                                           QStringLiteral("Main")));
    RegistryKey other(QStringLiteral("\\software\\OMBRIX\\decklinkcard\\"));
    EXPECT_TRUE(other.exists());
    EXPECT_EQ(other.readString(QStringLiteral("layername0")), QStringLiteral("Main"));

    ASSERT_TRUE(other.writeString(QStringLiteral("LAYERNAME0"), QStringLiteral("Second")));
    ASSERT_TRUE(other.writeInteger(QStringLiteral("Format"), 3));
    EXPECT_EQ(RegistryKey(CardKey).readString(QStringLiteral("LayerName0")), QStringLiteral("Second"));
    // The names come back in their first spelling. Format comes first although it was written
    // second.
    EXPECT_EQ(RegistryKey(CardKey).valueNames(), (QStringList{QStringLiteral("Format"), QStringLiteral("LayerName0")}));

    // The folder on disk keeps "SOFTWARE" as first written, while subKeys reports "Ombrix" in the
    // spelling used when it was created.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/SOFTWARE/Ombrix/DecklinkCard.ini")).isFile());
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("SOFTWARE")});
    EXPECT_EQ(RegistryKey::subKeys(QStringLiteral("Software")), QStringList{QStringLiteral("Ombrix")});

    // A subkey of a key that so far had only values gets a folder spelled like its file.
    ASSERT_TRUE(RegistryKey::create(QStringLiteral("software\\ombrix\\DECKLINKCARD\\Modes")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/SOFTWARE/Ombrix/DecklinkCard/Modes.ini")).isFile());
}

TEST_F(Registry, CreateRemoveAndSubKeys)
{
    EXPECT_FALSE(RegistryKey::exists(CardKey));
    EXPECT_TRUE(RegistryKey::create(CardKey));
    // Creating an existing key succeeds and changes nothing.
    EXPECT_TRUE(RegistryKey::create(CardKey)) << "creating an existing key succeeds";
    // create also made every parent, and a key can be named with or without a leading backslash.
    EXPECT_TRUE(RegistryKey::exists(QStringLiteral("\\Software")));
    EXPECT_TRUE(RegistryKey::exists(QStringLiteral("Software\\Ombrix")));
    EXPECT_TRUE(RegistryKey(CardKey).valueNames().isEmpty());

    ASSERT_TRUE(RegistryKey(QStringLiteral("\\Software\\Ombrix\\Layers\\Zeta")).writeInteger(QStringLiteral("A"), 1));
    ASSERT_TRUE(RegistryKey::create(QStringLiteral("\\Software\\Ombrix\\Layers\\alpha")));
    ASSERT_TRUE(RegistryKey::create(QStringLiteral("\\Software\\Ombrix\\Layers\\Zeta\\Deep")));
    ASSERT_TRUE(RegistryKey(QStringLiteral("\\Software\\Ombrix")).writeInteger(QStringLiteral("CodePage"), 1252));
    // The CodePage value is not a subkey, and Zeta\Deep is not a direct child, so only the two
    // names appear.
    EXPECT_EQ(RegistryKey::subKeys(QStringLiteral("\\Software\\Ombrix")),
              (QStringList{QStringLiteral("DecklinkCard"), QStringLiteral("Layers")}));
    // The order ignores case: in plain byte order "Zeta" would come before "alpha".
    EXPECT_EQ(RegistryKey::subKeys(QStringLiteral("\\software\\ombrix\\layers")),
              (QStringList{QStringLiteral("alpha"), QStringLiteral("Zeta")}));
    EXPECT_TRUE(RegistryKey::subKeys(CardKey).isEmpty());
    EXPECT_TRUE(RegistryKey::subKeys(QStringLiteral("\\Nowhere")).isEmpty());

    // Deleting values: the last one leaves the key in place.
    RegistryKey card(CardKey);
    ASSERT_TRUE(card.writeString(QStringLiteral("Keyer"), QStringLiteral("Internal")));
    EXPECT_FALSE(card.deleteValue(QStringLiteral("Missing")));
    EXPECT_TRUE(card.deleteValue(QStringLiteral("KEYER")));
    EXPECT_EQ(card.kind(QStringLiteral("Keyer")), RegistryKind::None);
    EXPECT_TRUE(card.exists());
    // Deleting from a key that does not exist fails, and as the next line checks, it does not
    // create the key.
    EXPECT_FALSE(RegistryKey(QStringLiteral("\\Software\\Missing")).deleteValue(QStringLiteral("Keyer")));
    EXPECT_FALSE(RegistryKey::exists(QStringLiteral("\\Software\\Missing")));

    // Removing a key takes its values and subkeys along, and nothing beside it.
    EXPECT_TRUE(RegistryKey::remove(QStringLiteral("\\SOFTWARE\\ombrix\\LAYERS\\zeta")));
    EXPECT_FALSE(RegistryKey::exists(QStringLiteral("\\Software\\Ombrix\\Layers\\Zeta\\Deep")));
    EXPECT_FALSE(RegistryKey::exists(QStringLiteral("\\Software\\Ombrix\\Layers\\Zeta")));
    EXPECT_TRUE(RegistryKey::exists(QStringLiteral("\\Software\\Ombrix\\Layers\\alpha")));
    // A second remove of the same key reports false.
    EXPECT_FALSE(RegistryKey::remove(QStringLiteral("\\Software\\Ombrix\\Layers\\Zeta"))) << "already gone";
    EXPECT_TRUE(RegistryKey::remove(QStringLiteral("\\Software\\Ombrix")));
    EXPECT_FALSE(RegistryKey::exists(CardKey));
    EXPECT_EQ(RegistryKey::subKeys(QStringLiteral("\\Software")), QStringList());
}

TEST_F(Registry, BadNamesAreRefusedAndStayInsideTheConfigFolder)
{
    // A config folder of its own inside a private parent, to see that nothing lands beside it.
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString config = parent.path() + QStringLiteral("/config");
    // OMBRIX_CONFIG_DIR points the root at "config" inside the private parent, so anything written
    // beside the root would show in the final listing.
    qputenv("OMBRIX_CONFIG_DIR", QFile::encodeName(config));

    // The bad keys are empty, a lone separator, an empty component, "..", ".", forward-slash
    // paths, a component ending in ".ini" (the suffix of the key files) and an embedded NUL.
    const QString badKeys[] = {
        QString(), QStringLiteral("\\"), QStringLiteral("Software\\\\Ombrix"), QStringLiteral("..\\escape"),
        QStringLiteral("Software\\.."), QStringLiteral("Software\\.\\x"), QStringLiteral("a/../../escape"),
        QStringLiteral("../escape"), QStringLiteral("Software\\Card.ini"), QStringLiteral("x") + QChar(0) + u'y',
    };
    for (const QString& key : badKeys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(RegistryKey::create(key));
        EXPECT_FALSE(RegistryKey::exists(key));
        EXPECT_FALSE(RegistryKey::remove(key));
        EXPECT_FALSE(RegistryKey(key).writeInteger(QStringLiteral("Value"), 1));
        EXPECT_EQ(RegistryKey(key).kind(QStringLiteral("Value")), RegistryKind::None);
    }
    const QString badValueNames[] = {QString(), QStringLiteral("a/b"), QStringLiteral("a\\b")};
    RegistryKey card(CardKey);
    for (const QString& name : badValueNames) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(card.writeString(name, QStringLiteral("x")));
        EXPECT_EQ(card.kind(name), RegistryKind::None);
        EXPECT_FALSE(card.deleteValue(name));
    }
    EXPECT_TRUE(card.writeString(QStringLiteral("with space = and ;"), QStringLiteral("ok")));
    EXPECT_EQ(card.readString(QStringLiteral("WITH SPACE = AND ;")), QStringLiteral("ok"));
    // QDir::Hidden counts dot-files too, so no temporary or lock file may be left beside the
    // config folder either.
    EXPECT_EQ(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("config")});
}

TEST_F(Registry, FilesArePrivateToTheUser)
{
    // A root that does not exist yet is created private as well.
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString config = parent.path() + QStringLiteral("/ombrix");
    qputenv("OMBRIX_CONFIG_DIR", QFile::encodeName(config));
    // Under umask 022, plain creation would give 0755 folders and 0644 files, so the 0700 and 0600
    // checked below show the store sets the modes itself.
    const mode_t oldMask = ::umask(022);

    RegistryKey card(CardKey);
    ASSERT_TRUE(card.writeInteger(QStringLiteral("MixerLevel"), 200));
    ASSERT_TRUE(card.writeInteger(QStringLiteral("MixerLevel"), 100)); // a rewrite keeps the mode
    ASSERT_TRUE(RegistryKey::create(QStringLiteral("\\Software\\Ombrix\\DecklinkCard\\Sub")));
    ::umask(oldMask);

    // The empty entry is the root itself, which did not exist before and was created by the store.
    for (const char* folder : {"", "/Software", "/Software/Ombrix", "/Software/Ombrix/DecklinkCard"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(mode(config + QLatin1String(folder)), 0700);
    }
    for (const char* file : {"/Software/Ombrix/DecklinkCard.ini", "/Software/Ombrix/DecklinkCard/Sub.ini"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(mode(config + QLatin1String(file)), 0600);
    }
}

TEST_F(Registry, HandWrittenFilesAreReadLeniently)
{
    QDir().mkpath(root + QStringLiteral("/Software/Ombrix"));
    QFile file(root + QStringLiteral("/Software/Ombrix/Playout.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\n"
               "Plain=1080i50\n"
               "Number=int:12x\n"
               "Hex=bin:0g\n"
               "Good=int:25\n"
               "List=a, b\n"
               "At=@Home\n"
               "Bytes=@ByteArray(ab)\n");
    file.close();

    const RegistryKey key(QStringLiteral("\\Software\\Ombrix\\Playout"));
    struct Case {
        const char* name;
        RegistryKind kind;
        const char* text;
    };
    // A malformed "int:" or "bin:" value falls back to a plain string. "a, b" reads back as "a,b".
    // "@Home" stays text, while "@ByteArray(ab)" reads as binary.
    const Case cases[] = {
        {"Plain", RegistryKind::String, "1080i50"},
        {"Number", RegistryKind::String, "int:12x"},
        {"Hex", RegistryKind::String, "bin:0g"},
        {"Good", RegistryKind::Integer, nullptr},
        {"List", RegistryKind::String, "a,b"},
        {"At", RegistryKind::String, "@Home"},
        {"Bytes", RegistryKind::Binary, nullptr},
    };
    const auto readAsWritten = [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(key.kind(QLatin1String(c.name)), c.kind);
            if (c.text) {
                EXPECT_EQ(key.readString(QLatin1String(c.name)), QLatin1String(c.text));
            }
        }
        // A lowercase name still finds "Good".
        EXPECT_EQ(key.readInteger(QStringLiteral("good")), 25);
        EXPECT_EQ(key.readBinary(QStringLiteral("Bytes")), QByteArray("ab"));
    };
    readAsWritten();

    // Writing another value keeps what the person wrote.
    RegistryKey writer(QStringLiteral("\\Software\\Ombrix\\Playout"));
    ASSERT_TRUE(writer.writeInteger(QStringLiteral("Added"), 1));
    // After the program writes another value, every hand-written entry still reads exactly as
    // before.
    readAsWritten();
    EXPECT_EQ(key.readInteger(QStringLiteral("Added")), 1);
}

// Captures what the registry logs.
QStringList registryLog;
QtMessageHandler previousHandler = nullptr;

// Only "ombrix.registry" messages are kept. Others go to the handler that was installed before,
// when there was one.
void captureRegistryLog(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("ombrix.registry"))
        registryLog.append(text);
    else if (previousHandler)
        previousHandler(type, context, text);
}

// Settings a person writes into the file by hand, as the README shows, without the kind prefix:
// a whole number reads as the number where a number is asked for; anything else reads as missing
// (so the caller's default applies) and is logged once with its key, name and file.
TEST_F(Registry, HandWrittenNumbersReadAsNumbersAndWhatIsNoNumberIsLoggedOnce)
{
    struct Case {
        const char* line; // as written in the file
        std::optional<qint32> number;
        bool logged;
    };
    // Spaces around the number and quotes are accepted. The range is that of qint32, so
    // 2147483648, one past the maximum, is refused. Hex, digit grouping, decimals and an empty
    // value are refused too.
    const Case cases[] = {
        {"KeyerPort=47311", 47311, false},
        {"KeyerPort = 47311 ", 47311, false},
        {"KeyerPort=\" 47311 \"", 47311, false},
        {"KeyerPort=-5", -5, false},
        {"KeyerPort=2147483647", 2147483647, false},
        {"KeyerPort=-2147483648", std::numeric_limits<qint32>::min(), false},
        {"KeyerPort=abc", std::nullopt, true},
        {"KeyerPort=99999999999", std::nullopt, true},
        {"KeyerPort=2147483648", std::nullopt, true},
        {"KeyerPort=47311abc", std::nullopt, true},
        {"KeyerPort=4 7311", std::nullopt, true},
        {"KeyerPort=0x5905", std::nullopt, true},
        {"KeyerPort=47,311", std::nullopt, true},
        {"KeyerPort=473.11", std::nullopt, true},
        {"KeyerPort=", std::nullopt, true},
        {"KeyerPort=int:12x", std::nullopt, true},
        // A NUL inside (the file's escape for it): Qt's own reading of a number stops there.
        {"KeyerPort=473\\0 11", std::nullopt, true},
        {"KeyerPort=47311\\0", std::nullopt, true},
        {"KeyerPort=int:473\\0 11", std::nullopt, true},
        // Written by the program as text or bytes: no number, and nothing a person got wrong.
        {"KeyerPort=str:47311", std::nullopt, false},
        {"KeyerPort=bin:00ff", std::nullopt, false},
    };
    const QString folder = root + QStringLiteral("/Software/Ombrix");
    const QString path = folder + QStringLiteral("/Ombrix Air.ini");
    ASSERT_TRUE(QDir().mkpath(folder));
    registryLog.clear();
    previousHandler = qInstallMessageHandler(captureRegistryLog);
    const QDateTime edited = QDateTime::currentDateTimeUtc();
    // Each edit needs a new size and time because an unchanged file is not read again. Round 3,
    // for example, writes 120 semicolons and a time 3 seconds after edited.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        {
            // No section header: a person writes the lines alone. Each edit gets its own time, as
            // edits by hand have: a file of the same size and time is not read again.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // A comment line of its own length per edit: no two versions have the same size either.
            ++round;
            file.write(QByteArray(40 * round, ';') + "\n" + QByteArray(c.line) + "\nAutomationPort=38519\n");
            ASSERT_TRUE(file.setFileTime(edited.addSecs(round), QFileDevice::FileModificationTime));
        }
        registryLog.clear();
        const RegistryKey key(QStringLiteral("\\Software\\Ombrix\\Ombrix Air"));
        EXPECT_EQ(key.readInteger(QStringLiteral("KeyerPort")), c.number);
        // The second read, under another case, must not log again: each bad entry is logged once.
        EXPECT_EQ(key.readInteger(QStringLiteral("keyerport")), c.number); // read again: logged once
        EXPECT_EQ(key.readInteger(QStringLiteral("AutomationPort")), 38519);
        // A log line is expected only for entries a person plainly got wrong, not for the "str:"
        // and "bin:" forms the program writes.
        ASSERT_EQ(registryLog.size(), c.logged ? 1 : 0) << registryLog.join(u'\n').toStdString();
        if (c.logged) {
            // The log line must name the value, the key path and the file, so a person can find
            // the entry.
            for (const QString& part : {QStringLiteral("KeyerPort"), QStringLiteral("\\Software\\Ombrix\\Ombrix Air"), path})
                EXPECT_TRUE(registryLog[0].contains(part)) << registryLog[0].toStdString();
        }
        // Asked for as text, the entry stays the text that was written.
        if (!QByteArray(c.line).contains(":")) {
            EXPECT_EQ(key.kind(QStringLiteral("KeyerPort")), RegistryKind::String);
        }
    }
    qInstallMessageHandler(previousHandler);
    // The program's own writes keep what the person wrote beside them.
    RegistryKey writer(QStringLiteral("\\Software\\Ombrix\\Ombrix Air"));
    ASSERT_TRUE(writer.writeInteger(QStringLiteral("Tipas"), 1));
    EXPECT_EQ(writer.readInteger(QStringLiteral("AutomationPort")), 38519);
}

TEST_F(Registry, ProcessesWritingOneKeyAtOnceLoseNothing)
{
    const QString key = QStringLiteral("\\Software\\Ombrix\\Shared");
    constexpr int Count = 150;
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The helper, in "write" mode, writes Helper0 to Helper149 as integers and a HelperCounter, as
    // the reads below expect.
    helper.start(test::helperPath(QStringLiteral("registry_helper")),
                 {QStringLiteral("write"), key, QStringLiteral("Helper"), QString::number(Count)});
    ASSERT_TRUE(helper.waitForStarted(5000));
    QDeadlineTimer deadline(10000);
    // Waits up to 10 seconds for the helper's "ready" line, so its start-up time does not shorten
    // the overlap.
    while (!helper.canReadLine() && !deadline.hasExpired())
        helper.waitForReadyRead(100);
    ASSERT_EQ(helper.readLine().trimmed(), QByteArray("ready"));

    // Both start at once: the helper on its "go" line, this process right after sending it.
    helper.write("go\n");
    helper.waitForBytesWritten(5000);
    RegistryKey registry(key);
    // Each round writes one new value and rewrites the shared counter, so both processes rewrite
    // the same file again and again.
    for (int i = 0; i < Count; ++i) {
        ASSERT_TRUE(registry.writeString(QStringLiteral("Test") + QString::number(i), QString::number(i)));
        ASSERT_TRUE(registry.writeString(QStringLiteral("TestCounter"), counterText(i)));
    }
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);

    const RegistryKey reader(key);
    int missing = 0;
    for (int i = 0; i < Count; ++i) {
        if (reader.readString(QStringLiteral("Test") + QString::number(i)) != QString::number(i))
            ++missing;
        if (reader.readInteger(QStringLiteral("Helper") + QString::number(i)) != i)
            ++missing;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(reader.readString(QStringLiteral("TestCounter")), counterText(Count - 1));
    EXPECT_EQ(reader.readString(QStringLiteral("HelperCounter")), counterText(Count - 1));
    // 150 Test values, 150 Helper values and the two counters make 302.
    EXPECT_EQ(reader.valueNames().size(), 2 * Count + 2);
}

// A full disk in the middle of the playout's exit, where it writes its values one by one: each
// write that cannot land whole is refused and logged, and the file keeps every value it held, so
// the next start still has its ports and transitions.
TEST_F(Registry, WritesCutShortKeepEveryValueOfTheFile)
{
    const QString playout = QStringLiteral("\\Software\\Ombrix\\Ombrix Air");
    RegistryKey key(playout);
    ASSERT_TRUE(key.writeInteger(QStringLiteral("KeyerPort"), 47311));
    ASSERT_TRUE(key.writeInteger(QStringLiteral("Transition"), 5));
    ASSERT_TRUE(key.writeInteger(QStringLiteral("Mosaic"), 20));
    ASSERT_TRUE(key.writeString(QStringLiteral("Sequencer"), QStringLiteral("/shows/evening.seq")));
    ASSERT_TRUE(key.writeBinary(QStringLiteral("DefMemory"), QByteArray(600, '\x5a')));
    const QString file = root + QStringLiteral("/Software/Ombrix/Ombrix Air.ini");
    const QByteArray before = fileBytes(file);
    // The file must be longer than ShortWriteLimit, which the short-write run relies on for every
    // rewrite of it to be cut short.
    ASSERT_GT(before.size(), ShortWriteLimit);

    struct Case {
        const char* what;
        std::function<bool()> write;
    };
    const Case cases[] = {
        {"an integer", [&] { return key.writeInteger(QStringLiteral("Transition"), 7); }},
        {"a string", [&] { return key.writeString(QStringLiteral("Sequencer"), QStringLiteral("/shows/late.seq")); }},
        {"a binary value", [&] { return key.writeBinary(QStringLiteral("DefMemory"), QByteArray(700, '\x11')); }},
        {"a new value", [&] { return key.writeInteger(QStringLiteral("Logo"), 1); }},
        {"a value deleted", [&] { return key.deleteValue(QStringLiteral("Mosaic")); }},
        {"several values as one change",
         [&] {
             // RegistryChange gathers writes and deletes and commits them together. Its delete of
             // "Missing" still leaves a change to write.
             return RegistryChange(playout)
                 .writeInteger(QStringLiteral("Transition"), 8)
                 .writeString(QStringLiteral("Sequencer"), QStringLiteral("/shows/night.seq"))
                 .deleteValue(QStringLiteral("Mosaic"))
                 .deleteValue(QStringLiteral("Missing"))
                 .commit();
         }},
        {"a new key", [&] { return RegistryKey(playout + QStringLiteral("\\Clock1")).writeInteger(QStringLiteral("Left"), 4); }},
    };
    // The lambda turns each outcome into a line of text, and runWithShortWrites returns that text
    // as Report together with Finished.
    const ShortWriteRun run = runWithShortWrites([&] {
        // LogWatch counts the log lines that contain "could not be written" while the cases run.
        LogWatch log(QStringLiteral("could not be written"));
        QStringList said;
        for (const Case& c : cases)
            said << QStringLiteral("%1: %2").arg(QLatin1String(c.what), c.write() ? QStringLiteral("written") : QStringLiteral("refused"));
        said << QStringLiteral("%1 log lines").arg(log.Count());
        if (log.Count() > 0)
            said << log.Lines().constFirst();
        return said.join(u'\n');
    });
    ASSERT_TRUE(run.Finished) << run.Report.toStdString();
    const QStringList said = run.Report.split(u'\n');
    // Nine lines are expected: seven outcomes, the line count and the first log line.
    ASSERT_GE(said.size(), 9) << run.Report.toStdString();
    EXPECT_EQ(said.mid(0, 8),
              QStringList({"an integer: refused", "a string: refused", "a binary value: refused", "a new value: refused",
                           "a value deleted: refused", "several values as one change: refused", "a new key: refused",
                           "7 log lines"}));
    // The first log line names both the error from the short write and the file.
    EXPECT_TRUE(said[8].contains(ShortWriteError())) << said[8].toStdString();
    EXPECT_TRUE(said[8].contains(file)) << said[8].toStdString();

    EXPECT_EQ(fileBytes(file), before) << "the file is kept byte for byte";
    const RegistryKey reader(playout);
    EXPECT_EQ(reader.readInteger(QStringLiteral("KeyerPort")), 47311);
    EXPECT_EQ(reader.readInteger(QStringLiteral("Transition")), 5);
    EXPECT_EQ(reader.readInteger(QStringLiteral("Mosaic")), 20);
    EXPECT_EQ(reader.readString(QStringLiteral("Sequencer")), QStringLiteral("/shows/evening.seq"));
    EXPECT_EQ(reader.readBinary(QStringLiteral("DefMemory")), QByteArray(600, '\x5a'));
    // The five values written at the start, and nothing from the refused writes.
    EXPECT_EQ(reader.valueNames().size(), 5);
    EXPECT_FALSE(RegistryKey::exists(playout + QStringLiteral("\\Clock1"))) << "no empty key is left";

    // With room on the disk the same writes land.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.write());
    }
    EXPECT_EQ(reader.readInteger(QStringLiteral("Transition")), 8);
    EXPECT_EQ(reader.readString(QStringLiteral("Sequencer")), QStringLiteral("/shows/night.seq"));
    EXPECT_EQ(reader.readBinary(QStringLiteral("DefMemory")), QByteArray(700, '\x11'));
    EXPECT_EQ(reader.readInteger(QStringLiteral("KeyerPort")), 47311);
    // Mosaic, deleted by the single delete and again within the change, is gone once the writes
    // can land.
    EXPECT_FALSE(reader.readInteger(QStringLiteral("Mosaic")).has_value());
}

} // namespace
