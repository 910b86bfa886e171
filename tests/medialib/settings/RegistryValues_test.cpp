// Registry object and the typed read/write helpers: defaults, kinds, which writes create keys.
#include "medialib/settings/NtRegistry.h"
#include "medialib/settings/RegistryValues.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <type_traits>

using ombrix::RegistryKey;
using ombrix::RegistryKind;
using ombrix::WideString;

namespace {

// The key is written with a leading backslash and mixed case; the helpers also find it with no
// leading backslash and in other letter case, as the upper-case read in the Boolean test shows.
const QString CardKey = QStringLiteral("\\Software\\Ombrix\\DecklinkCard");

// Before every test body, SetUp empties the configuration directory, so each test starts with no
// keys. Checks such as exists() being false at the start depend on this.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ombrix::test::freshConfigDir(ombrix::test::ConfigDir::Empty); }
};

// The default's type decides the result's type; byte-, word- and unsigned-sized defaults must not
// become ambiguous or fall into the Boolean overload, and a string literal must stay a string.
static_assert(std::is_same_v<decltype(ReadRegistryValue(CardKey, "X", "0")), QString>);
// decltype only works out the type of each call, so these checks run at compile time and never
// touch the registry or need CardKey to exist.
static_assert(std::is_same_v<decltype(ReadRegistryValue(CardKey, "X", quint8(0))), quint8>);
static_assert(std::is_same_v<decltype(ReadRegistryValue(CardKey, "X", quint16(0))), quint16>);
static_assert(std::is_same_v<decltype(ReadRegistryValue(CardKey, "X", quint32(0))), quint32>);
// A plain int literal picks the signed 32-bit overload, so a bare 0 default reads back as qint32
// rather than becoming ambiguous.
static_assert(std::is_same_v<decltype(ReadRegistryValue(CardKey, "X", 0)), qint32>);
static_assert(std::is_same_v<decltype(ReadRegistryValue(CardKey, "X", false)), bool>);
// A WideString default still gives a QString, so callers can compare the result directly with
// string literals.
static_assert(std::is_same_v<decltype(ReadRegistryValue(CardKey, "X", WideString {})), QString>);

// A Boolean read returns the default until an integer is stored. After that the stored value
// decides: 1 gives true, and 0 gives false even against a true default.
TEST_F(RegistryTest, BooleanFromAMissingKeyOrValueKeepsTheDefault)
{
    EXPECT_FALSE(ReadRegistryValue(CardKey, "AspectRatio", false));
    EXPECT_TRUE(ReadRegistryValue(CardKey, "AspectRatio", true));
    EXPECT_FALSE(RegistryKey::exists(CardKey)); // reading never creates

    RegistryKey key(CardKey);
    ASSERT_TRUE(key.writeInteger("AspectRatio", 1));
    EXPECT_TRUE(ReadRegistryValue(CardKey, "AspectRatio", false));
    // Key path and value name both match regardless of case and of the leading backslash.
    EXPECT_TRUE(ReadRegistryValue("SOFTWARE\\OMBRIX\\decklinkcard", "aspectratio", false));
    ASSERT_TRUE(key.writeInteger("AspectRatio", 0));
    EXPECT_FALSE(ReadRegistryValue(CardKey, "AspectRatio", true));
    // The key now exists but Mirror does not, so the default still wins.
    EXPECT_FALSE(ReadRegistryValue(CardKey, "Mirror", false));
}

// Each typed read accepts only its own stored kind: a string is not parsed as a number, an integer
// is not turned into text, and binary data is not a string for ReadRegistryValue.
TEST_F(RegistryTest, ValuesOfAnotherKindKeepTheDefault)
{
    RegistryKey key(CardKey);
    ASSERT_TRUE(key.writeString("Text", "12"));
    ASSERT_TRUE(key.writeInteger("Number", 7));
    ASSERT_TRUE(key.writeBinary("Bytes", QByteArray("A\0B\0", 4)));

    // "12" looks numeric, yet the integer read keeps the default 5, and the Boolean read keeps
    // false.
    EXPECT_EQ(ReadRegistryValue(CardKey, "Text", 5), 5);
    EXPECT_FALSE(ReadRegistryValue(CardKey, "Text", false));
    EXPECT_EQ(ReadRegistryValue(CardKey, "Number", "d"), "d");
    EXPECT_EQ(ReadRegistryValue(CardKey, "Bytes", QStringLiteral("d")), "d");
    EXPECT_EQ(ReadRegistryValue(CardKey, "Bytes", 5), 5);
    // The wide-string reader also accepts binary data, but an integer still gives the default.
    EXPECT_EQ(ReadRegistryWideString(CardKey, "Number", "d"), "d");

    // When the kinds match, the stored value comes through, including for a WideString default.
    EXPECT_EQ(ReadRegistryValue(CardKey, "Number", 5), 7);
    EXPECT_EQ(ReadRegistryValue(CardKey, "Text", "0"), "12");
    EXPECT_EQ(ReadRegistryValue(CardKey, "Text", WideString {"d"}), "12");
}

// Narrow and unsigned defaults reinterpret the stored 32-bit integer in the default's type instead
// of rejecting values outside the signed range.
TEST_F(RegistryTest, NarrowAndUnsignedDefaultsKeepTheStoredBits)
{
    RegistryKey key(CardKey);
    ASSERT_TRUE(key.writeInteger("Level", 200));
    ASSERT_TRUE(key.writeInteger("All", -1));
    EXPECT_EQ(ReadRegistryValue(CardKey, "Level", quint8(255)), 200);
    // A missing value with a narrow default gives back the default as passed, 255.
    EXPECT_EQ(ReadRegistryValue(CardKey, "Missing", quint8(255)), 255);
    // -1 is stored as the 32-bit pattern with all bits set, so the unsigned read gives 0xFFFFFFFF
    // rather than failing or clamping.
    EXPECT_EQ(ReadRegistryValue(CardKey, "All", quint32(0)), 0xFFFFFFFFu);

    // The unsigned value 0xFFFFFFFE is stored with the same bits as a signed -2, so readInteger
    // shows -2 and the unsigned read restores 4294967294.
    WriteRegistryValue(CardKey, "Big", quint32(0xFFFFFFFEu));
    EXPECT_EQ(key.readInteger("Big"), -2);
    EXPECT_EQ(ReadRegistryValue(CardKey, "Big", quint32(0)), 0xFFFFFFFEu);
}

// ReadRegistryWideString decodes binary data as UTF-16 little-endian, with "D\0" giving D. A
// trailing zero character is not part of the text.
TEST_F(RegistryTest, WideStringReadsStringsAndBinaryData)
{
    RegistryKey key(CardKey);
    ASSERT_TRUE(key.writeString("Name", QStringLiteral("Caf\u00e9")));
    ASSERT_TRUE(key.writeBinary("Terminated", QByteArray("D\0e\0v\0\0\0", 8)));
    ASSERT_TRUE(key.writeBinary("Plain", QByteArray("D\0e\0", 4)));
    // Three bytes: the pair "D\0" gives D, and the lone 'e' byte is dropped.
    ASSERT_TRUE(key.writeBinary("Odd", QByteArray("D\0e", 3)));
    // Empty binary data is still a stored value, so it reads as an empty string rather than the
    // default.
    ASSERT_TRUE(key.writeBinary("Empty", QByteArray()));

    struct Case {
        const char* name;
        QString value;
    };
    const Case cases[] = {
        {"Name", QStringLiteral("Caf\u00e9")},
        {"Terminated", "Dev"},
        {"Plain", "De"},
        {"Odd", "D"},
        {"Empty", ""},
        {"Missing", "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadRegistryWideString(CardKey, c.name, "default"), c.value);
    }
    // A key that does not exist gives the default.
    EXPECT_EQ(ReadRegistryWideString("\\Software\\Nowhere", "Name", "default"), "default");
}

// Wide-string writes skip a missing key rather than create it, while an integer write creates the
// key.
TEST_F(RegistryTest, WideStringWritesOnlyIntoAnExistingKey)
{
    WriteRegistryWideString(CardKey, "VideoDeviceName", "Card");
    WriteRegistryValue(CardKey, "ShortLayerName0", WideString {"L0"});
    // Neither wide write made CardKey or its parent.
    EXPECT_FALSE(RegistryKey::exists(CardKey));
    EXPECT_FALSE(RegistryKey::exists("\\Software\\Ombrix"));

    WriteRegistryValue(CardKey, "MixerLevel", 128); // an integer write creates the key
    ASSERT_TRUE(RegistryKey::exists(CardKey));
    EXPECT_EQ(RegistryKey(CardKey).readInteger("MixerLevel"), 128);

    // These are the same two writes as before, but now the key exists, so both land as strings.
    WriteRegistryWideString(CardKey, "VideoDeviceName", "Card");
    WriteRegistryValue(CardKey, "ShortLayerName0", WideString {"L0"});
    EXPECT_EQ(RegistryKey(CardKey).readString("VideoDeviceName"), "Card");
    EXPECT_EQ(RegistryKey(CardKey).readString("ShortLayerName0"), "L0");
}

// Each write stores the kind of its argument's type: bool as integer 1 or 0, const char* and
// QString as strings, and quint8 as an integer.
TEST_F(RegistryTest, WritesStoreTheKindOfTheirType)
{
    WriteRegistryValue(CardKey, "Mirror", true);
    WriteRegistryValue(CardKey, "Off", false);
    WriteRegistryValue(CardKey, "Keyer", "Internal");
    WriteRegistryValue(CardKey, "Format", QStringLiteral("PAL"));
    WriteRegistryValue(CardKey, "MixerSpeed", quint8(25));
    const RegistryKey key(CardKey);
    EXPECT_EQ(key.kind("Mirror"), RegistryKind::Integer);
    EXPECT_EQ(key.readInteger("Mirror"), 1);
    EXPECT_EQ(key.readInteger("Off"), 0);
    EXPECT_EQ(key.readString("Keyer"), "Internal");
    EXPECT_EQ(key.readString("Format"), "PAL");
    EXPECT_EQ(key.readInteger("MixerSpeed"), 25);
}

// Deleting from a missing key leaves the key missing. Deleting by a name in another case removes
// the value and leaves its neighbour untouched.
TEST_F(RegistryTest, DeleteRegistryValueNeverCreatesTheKey)
{
    DeleteRegistryValue(CardKey, "MixerLevel");
    EXPECT_FALSE(RegistryKey::exists(CardKey));
    WriteRegistryValue(CardKey, "MixerLevel", 10);
    WriteRegistryValue(CardKey, "Mirror", true);
    DeleteRegistryValue(CardKey, "mixerlevel");
    // kind() reports None for an absent value.
    EXPECT_EQ(RegistryKey(CardKey).kind("MixerLevel"), RegistryKind::None);
    EXPECT_EQ(RegistryKey(CardKey).readInteger("Mirror"), 1);
}

// OpenKey treats a path with a leading backslash as absolute and one without as relative to the
// open key. CurrentPath reports the result without the leading backslash.
TEST_F(RegistryTest, OpenKeyResolvesRelativeKeysAgainstTheOpenOne)
{
    TNtRegistry registry;
    // With create set to false, a key that does not exist cannot be opened.
    EXPECT_FALSE(registry.OpenKey("\\Software\\Ombrix\\Ombrix Air", false));
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ombrix\\Ombrix Air", true));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Ombrix\\Ombrix Air");
    ASSERT_TRUE(registry.OpenKey("Store0", true)); // relative: a subkey
    EXPECT_EQ(registry.CurrentPath(), "Software\\Ombrix\\Ombrix Air\\Store0");
    EXPECT_TRUE(registry.WriteString("TabName", "News"));
    EXPECT_TRUE(RegistryKey::exists("\\Software\\Ombrix\\Ombrix Air\\Store0"));
    // The relative Store0 was created under the open key, not at the root.
    EXPECT_FALSE(RegistryKey::exists("\\Store0"));

    // Opening an absolute path replaces the current key instead of nesting it under Store0.
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ombrix\\Ombrix Air", false)); // absolute again
    EXPECT_TRUE(registry.KeyExists("Store0"));
    EXPECT_FALSE(registry.KeyExists("Store1"));
    // GetKeyNames lists only the direct subkeys, and Store0 is the only one here.
    EXPECT_EQ(registry.GetKeyNames(), QStringList {"Store0"});
    EXPECT_TRUE(registry.HasSubKeys());

    // After CloseKey, an empty path does not open, and with no key open both writes and reads
    // fail; ReadInteger returns an empty optional.
    registry.CloseKey();
    EXPECT_FALSE(registry.OpenKey("", true));
    EXPECT_FALSE(registry.WriteInteger("X", 1));
    EXPECT_FALSE(registry.ReadInteger("X").has_value());
}

// Typed reads on an open key return an empty optional when the value is missing or of another
// kind, and value names match in any case.
TEST_F(RegistryTest, TypedReadsAndWritesOnAnOpenKey)
{
    TNtRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ombrix\\Editor", true));
    EXPECT_TRUE(registry.WriteInteger("SafeX", 20));
    EXPECT_TRUE(registry.WriteBool("LoadAtStartup", true));
    EXPECT_TRUE(registry.WriteString("Project", "show.layer"));
    EXPECT_TRUE(registry.WriteBinaryData("FontDialog", QByteArray("\x01\x00\x02", 3)));

    EXPECT_EQ(registry.ReadInteger("safex"), 20);
    EXPECT_EQ(registry.ReadBool("LoadAtStartup"), true);
    EXPECT_EQ(registry.ReadString("Project"), "show.layer");
    EXPECT_EQ(registry.ReadBinaryData("FontDialog"), QByteArray("\x01\x00\x02", 3));
    // Project holds a string, so the integer and Boolean reads give nothing; SafeX holds an
    // integer, so the string read gives nothing.
    EXPECT_FALSE(registry.ReadInteger("Project").has_value());
    EXPECT_FALSE(registry.ReadBool("Project").has_value());
    EXPECT_FALSE(registry.ReadString("SafeX").has_value());
    EXPECT_TRUE(registry.ValueExists("PROJECT"));
    // Four values were written: SafeX, LoadAtStartup, Project and FontDialog.
    EXPECT_EQ(registry.GetValueNames().size(), 4);

    EXPECT_TRUE(registry.DeleteValue("SafeX"));
    EXPECT_FALSE(registry.ValueExists("SafeX"));

    // A read-only open allows reads, refuses writes and deletes, and only opens a key that already
    // exists.
    TNtRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\Software\\Ombrix\\Editor"));
    EXPECT_EQ(reader.ReadString("Project"), "show.layer");
    EXPECT_FALSE(reader.WriteInteger("SafeX", 1));
    EXPECT_FALSE(reader.DeleteValue("Project"));
    // SafeX was deleted above, so this is false because the value is gone, not because of the
    // read-only access.
    EXPECT_FALSE(reader.ValueExists("SafeX"));
    EXPECT_FALSE(reader.OpenKeyReadOnly("\\Software\\Ombrix\\Nowhere"));
}

TEST_F(RegistryTest, MoveKeyCarriesValuesAndSubkeys)
{
    TNtRegistry registry;
    // Store2 gets a string, an integer and a binary value, plus a Clock1 subkey; Store0 is then
    // made as a target to collide with.
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ombrix\\Ombrix Air\\Store2", true));
    registry.WriteString("TabName", "Sport");
    registry.WriteInteger("X3", -4);
    registry.WriteBinaryData("Data3", QByteArray("\0\1\2", 3));
    // This path is relative, so it opens Store2\Clock1.
    ASSERT_TRUE(registry.OpenKey("Clock1", true));
    registry.WriteBool("Clock", true);
    // MoveKey and KeyExists work relative to the open key, so the parent is opened before moving.
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ombrix\\Ombrix Air", false));
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ombrix\\Ombrix Air\\Store0", true));
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ombrix\\Ombrix Air", false));

    EXPECT_FALSE(registry.MoveKey("Store2", "Store0", true)); // target exists: nothing moves
    EXPECT_FALSE(registry.MoveKey("Store2", "Store2\\Inner", true)); // into itself
    // After both refused moves, the source is untouched.
    EXPECT_TRUE(registry.KeyExists("Store2"));

    ASSERT_TRUE(registry.MoveKey("Store2", "Store1", true));
    EXPECT_FALSE(registry.KeyExists("Store2"));
    const RegistryKey moved("\\Software\\Ombrix\\Ombrix Air\\Store1");
    EXPECT_EQ(moved.readString("TabName"), "Sport");
    EXPECT_EQ(moved.readInteger("X3"), -4);
    EXPECT_EQ(moved.readBinary("Data3"), QByteArray("\0\1\2", 3));
    // The nested Clock1 subkey moved along with its value.
    EXPECT_EQ(RegistryKey("\\Software\\Ombrix\\Ombrix Air\\Store1\\Clock1").readInteger("Clock"), 1);

    // DeleteKey removes Store1 even though it has a subkey; a second delete finds nothing and
    // returns false.
    EXPECT_TRUE(registry.DeleteKey("Store1"));
    EXPECT_FALSE(registry.KeyExists("Store1"));
    EXPECT_FALSE(registry.DeleteKey("Store1"));
}

// initRegistry creates \Software\Ombrix and reports success again when it already exists.
// OpenKeyAllAccess, given a path without a leading backslash, opens only keys that exist.
TEST_F(RegistryTest, StartUpMakesTheOmbrixKey)
{
    EXPECT_FALSE(RegistryKey::exists("\\Software\\Ombrix"));
    EXPECT_TRUE(ombrix::initRegistry());
    EXPECT_TRUE(RegistryKey::exists("\\Software\\Ombrix"));
    EXPECT_TRUE(ombrix::initRegistry()); // and again when it exists
    TNtRegistry registry;
    EXPECT_TRUE(registry.OpenKeyAllAccess("SOFTWARE\\Ombrix"));
    EXPECT_FALSE(registry.OpenKeyAllAccess("SOFTWARE\\Nowhere"));
}

} // namespace
