/*
 * Tests the registry layer against a scratch key under HKEY_CURRENT_USER that a RegistrySandbox
 * provides. It covers DWORD and string reads with their defaults, the exceptions of the low-level
 * calls, and the module's registry root and paths. It also covers RegistryStream and the read and
 * rewrite helpers, which move an unreadable value aside and tell the user through a hooked message
 * box. The fixture opens the sandbox key with the raw API, so each test can plant values and then
 * check what the code under test left behind.
 */
#include "base/registry.h"
#include "base/message_box.h"
#include "testing/message_wait.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Quorvane;
using testing_support::RegistrySandbox;

// Holds the sandbox key open with full access for the test's life; SetUp creates the key if absent
// and TearDown closes the handle.
class RegistrySettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, sandbox.path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override { RegCloseKey(key); }

    // size is in bytes and, for strings, counts the terminator when the caller includes it, as in
    // ("12", 3).
    void set(const char *name, DWORD type, const void *data, DWORD size)
    {
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE *>(data), size), ERROR_SUCCESS);
    }
    // A value's bytes and type; empty bytes when there is none.
    std::string stored(const char *name, DWORD *type = nullptr) { return valueOf(key, name, type); }
    // Static so tests can read keys other than the fixture's, such as a drummer's subkey.
    static std::string valueOf(HKEY from, const char *name, DWORD *type = nullptr)
    {
        DWORD size = 0;
        // The first query passes no buffer and only learns the size; a missing value answers empty
        // bytes, the same as an empty stored value.
        if (RegQueryValueExA(from, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS)
            return {};
        std::string bytes(size, '\0');
        // The second query fills the buffer and reports the bytes it copied, hence the resize.
        RegQueryValueExA(from, name, nullptr, type, reinterpret_cast<BYTE *>(bytes.data()), &size);
        bytes.resize(size);
        return bytes;
    }
    bool exists(const char *name)
    {
        // With no type, data or size pointers the query only tells whether the value exists.
        return RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }

    RegistrySandbox sandbox;
    HKEY key = nullptr;
};

TEST_F(RegistrySettings, DwordValuesAndTheirDefaults)
{
    const DWORD little = 42;
    // Stored most significant byte first, so REG_DWORD_BIG_ENDIAN reads as 0x0102 = 1*256 + 2 =
    // 258.
    const unsigned char big[4] = {0x00, 0x00, 0x01, 0x02};
    // Eight bytes, more than a DWORD holds, stored as REG_BINARY.
    const DWORD wide[2] = {1, 2};
    set("Little", REG_DWORD, &little, 4);
    set("Big", REG_DWORD_BIG_ENDIAN, big, 4);
    set("Text", REG_SZ, "12", 3);
    set("Wide", REG_BINARY, wide, 8);

    struct Case {
        const char *key;
        const char *value;
        uint32_t expected;
    };
    const std::string path = sandbox.path();
    const Case cases[] = {
        {path.c_str(), "Little", 42},
        {path.c_str(), "Big", 258},
        {path.c_str(), "Text", 7},    // wrong type
        {path.c_str(), "Wide", 7},    // more data than a DWORD
        {path.c_str(), "Missing", 7}, // missing value
        {"Software\\Quorvane\\NoSuchKeyAnywhere", "Little", 7},
    };
    // 7 is the default each unusable or missing value falls back to; true reads the hive the
    // sandbox key lives in.
    for (const Case &c : cases)
        EXPECT_EQ(readRegistryDword(c.key, c.value, 7, true), c.expected) << c.value;
    // With false the same path is looked up in the other hive, where the sandbox key does not
    // exist, so the default comes back.
    EXPECT_EQ(readRegistryDword(path.c_str(), "Little", 7, false), 7u) << "other hive";
}

TEST_F(RegistrySettings, StringValues)
{
    set("Name", REG_SZ, "Brushes", 8);
    set("Expand", REG_EXPAND_SZ, "%TEMP%", 7);
    const DWORD number = 3;
    set("Number", REG_DWORD, &number, 4);

    const std::string path = sandbox.path();
    EXPECT_EQ(ReadRegistryString(path.c_str(), "Name", true), "Brushes");
    // REG_EXPAND_SZ comes back unexpanded; a DWORD or a missing value gives an empty string.
    EXPECT_EQ(ReadRegistryString(path.c_str(), "Expand", true), "%TEMP%");
    EXPECT_EQ(ReadRegistryString(path.c_str(), "Number", true), "");
    EXPECT_EQ(ReadRegistryString(path.c_str(), "Missing", true), "");
}

// Windows hands a stored string back as it was stored, terminator or not.
// (Wine adds one itself, so there this case cannot go wrong.)
TEST_F(RegistrySettings, AnUnterminatedStoredStringIsReadWithinItsBuffer)
{
    set("Unterminated", REG_SZ, "abc", 3);
    // The returned buffer is malloc-sized and freed with free; _msize gives its allocated size, so
    // the check below proves the added terminator lies within it.
    char *text = queryStringValue(key, "Unterminated");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    EXPECT_LT(std::strlen(text), _msize(text)) << "the terminator lies inside the buffer";
    free(text);
    EXPECT_EQ(ReadRegistryString(sandbox.path().c_str(), "Unterminated", true), "abc");
}

TEST_F(RegistrySettings, LowLevelFailuresThrowRegistryExceptions)
{
    try {
        // A failure throws a registry_exception by pointer, carrying the system code; the catch
        // takes ownership and deletes it.
        openRegistryKey(HKEY_CURRENT_USER, (sandbox.path() + "\\Nope").c_str(), KEY_READ);
        FAIL() << "no exception";
    } catch (registry_exception *e) {
        EXPECT_EQ(e->code, uint32_t(ERROR_FILE_NOT_FOUND));
        delete e;
    }

    set("Text", REG_SZ, "x", 2);
    try {
        queryDwordValue(key, "Text");
        FAIL() << "no exception";
    } catch (registry_exception *e) {
        // A value of the wrong type throws the registry_invalid_value_type subclass, with code 0
        // rather than a system error code.
        EXPECT_NE(dynamic_cast<registry_invalid_value_type *>(e), nullptr);
        EXPECT_EQ(e->code, 0u);
        delete e;
    }
}

TEST_F(RegistrySettings, ModuleRootAndAppValues)
{
    // initAppRegistry acts only on DLL_PROCESS_ATTACH, like a DllMain; the null module resolves to
    // base_tests.exe, as the module test shows.
    initAppRegistry(sandbox.product().c_str(), nullptr, DLL_PROCESS_DETACH, nullptr);
    EXPECT_FALSE(appRegistryInitialised()) << "only the process attach counts";

    // The last argument names a subkey appended to the product key to form the root; null leaves
    // the root at the product key itself.
    initAppRegistry(sandbox.product().c_str(), nullptr, DLL_PROCESS_ATTACH, "Options");
    EXPECT_TRUE(appRegistryInitialised());
    EXPECT_EQ(appRegistryRoot(), sandbox.path() + "\\Options");

    initAppRegistry(sandbox.product().c_str(), nullptr, DLL_PROCESS_ATTACH, nullptr);
    EXPECT_EQ(appRegistryRoot(), sandbox.path());

    HKEY sub;
    // After the reinit above the root is the fixture's key, so a value created under its Settings
    // subkey is what readAppRegistryValue finds by subkey and name.
    ASSERT_EQ(RegCreateKeyExA(key, "Settings", 0, nullptr, 0, KEY_WRITE, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    const DWORD nine = 9;
    RegSetValueExA(sub, "Channel", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&nine), 4);
    RegCloseKey(sub);
    EXPECT_EQ(readAppRegistryValue("Settings", "Channel", 1, false), 9u);
    EXPECT_EQ(readAppRegistryValue("Settings", "Port", 1, false), 1u);
    // true looks in the machine hive, where the sandbox has no such value, so the default 1
    // returns.
    EXPECT_EQ(readAppRegistryValue("Settings", "Channel", 1, true), 1u) << "machine hive";
}

TEST_F(RegistrySettings, ModuleFileAndFolder)
{
    initAppRegistry(sandbox.product().c_str(), nullptr, DLL_PROCESS_ATTACH, nullptr);
    const std::string path = getModulePath();
    const std::string folder = getModuleFolder();
    EXPECT_NE(path.find("base_tests.exe"), std::string::npos) << path;
    ASSERT_FALSE(folder.empty());
    // The folder keeps its trailing backslash and is a prefix of the module path.
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_EQ(path.rfind(folder, 0), 0u);
}

TEST_F(RegistrySettings, RegistryStreamOfAMissingValueIsEmptyAndWritesNothing)
{
    {
        RegistryStream stream(sandbox.underSoftware().c_str(), "Last");
        // A stream over an absent value reads as empty, readInt32 gives 0, and leaving the scope
        // unused creates no value.
        EXPECT_TRUE(stream.atEnd());
        EXPECT_EQ(stream.readInt32(), 0);
    }
    EXPECT_FALSE(exists("Last"));
}

TEST_F(RegistrySettings, RegistryStreamKeepsItsWholeContent)
{
    {
        RegistryStream stream(sandbox.underSoftware().c_str(), "Globals");
        stream.writeInt32(5);
        stream.writeString("pads");
        // Once the scope closes the value holds 4 bytes for the int, so the string "pads" accounts
        // for the other 8 of the 12 checked below.
        stream.setPosition(0); // the whole content is written, not up to the position
    }
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "Globals", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(size, 12u);

    RegistryStream again(sandbox.underSoftware().c_str(), "Globals");
    EXPECT_FALSE(again.atEnd());
    EXPECT_EQ(again.readInt32(), 5);
    EXPECT_EQ(again.readString(), "pads");
}

// What a stream holds is read when it reads; bytes it cannot read are moved
// aside, type and bytes as they were, under a name of their own (the next
// free one when that is taken), the user is told once where they went, and
// the stream is written anew. An absent value is written as it is.
TEST_F(RegistrySettings, AStreamThatCannotBeReadIsKeptAsideToldAndWrittenAnew)
{
    // Reads what this version writes: 5, or 6.
    const auto reads = [](InputStream &in) {
        // Only 5 or 6 pass; a value cut short or holding another number counts as unreadable, as
        // the cases below expect.
        const int32_t value = in.readInt32();
        return value == 5 || value == 6;
    };
    const auto writeSix = [](OutputStream &out) { return out.write(int32_t{6}); };
    // Little-endian 4-byte images of 5 and 6, as the stream stores an int32.
    const std::string five("\x05\0\0\0", 4), six("\x06\0\0\0", 4);
    struct Case {
        const char *stored;
        DWORD type;
        std::string bytes;
        bool reads;
        // Where the bytes go; empty: nowhere.
        const char *aside;
    };
    // The aside names grow within one pass because earlier cases leave the lower names taken:
    // plain name first, then 2, then 3. The "text" string's 5 bytes include its terminator.
    const Case cases[] = {
        {"nothing", REG_NONE, "", false, ""},
        {"a value that reads", REG_BINARY, five, true, ""},
        {"a value cut short", REG_BINARY, std::string("\x05\0", 2), false, "Globals unreadable"},
        {"another value, with the first name taken", REG_BINARY, std::string("\x07\0\0\0\x01", 5), false,
         "Globals unreadable 2"},
        {"a text, with two names taken", REG_SZ, std::string("text", 5), false, "Globals unreadable 3"},
    };
    std::vector<std::string> told;
    // The hook replaces the message box, records caption and text, and answers IDOK so no window
    // waits for a user.
    setMessageBoxHook([&told](HWND, const char *text, const char *caption, UINT) {
        told.push_back(std::string(caption) + ": " + text);
        return IDOK;
    });
    // The cases run once through readRegistryStream and once through
    // rewriteReadableRegistryStream; clearing the aside names before each pass restarts their
    // numbering.
    for (const bool rewrite : {false, true}) {
        for (const char *name :
             {"Globals", "Globals unreadable", "Globals unreadable 2", "Globals unreadable 3"})
            RegDeleteValueA(key, name);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.stored) + (rewrite ? ", rewritten" : ", read"));
            // Each case starts from its own Globals value; REG_NONE means none is stored.
            RegDeleteValueA(key, "Globals");
            if (c.type != REG_NONE)
                set("Globals", c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
            told.clear();
            bool done = false;
            if (rewrite)
                done = rewriteReadableRegistryStream(sandbox.underSoftware().c_str(), "Globals", "Drummer",
                                                     reads, writeSix);
            else
                done = readRegistryStream(sandbox.underSoftware().c_str(), "Globals", "Drummer", reads);
            // A rewrite succeeds even after moving the old bytes aside, since it then writes 6
            // anew; a plain read succeeds only when the bytes pass reads.
            EXPECT_EQ(done, rewrite || c.reads);
            if (*c.aside) {
                DWORD type = 0;
                EXPECT_EQ(stored(c.aside, &type), c.bytes);
                EXPECT_EQ(type, c.type);
                // The message arrives through the message queue, so the test pumps until the hook
                // has run, then drains the queue to catch any second message.
                ASSERT_TRUE(testing_support::pumpUntil([&] { return !told.empty(); })) << "the user is told";
                testing_support::runQueuedMessages();
                ASSERT_EQ(told.size(), 1u) << "once";
                EXPECT_EQ(told[0], "Drummer: The settings kept in the registry value \"Globals\" of "
                                   "HKEY_CURRENT_USER\\Software\\" +
                                       sandbox.underSoftware() +
                                       " could not be read: they are damaged, or were written by another "
                                       "version. They are kept as they were, as the value \"" +
                                       c.aside + "\" beside it, and the settings are stored anew.");
            }
            // After a rewrite the value holds 6. After a read it holds the original bytes, or
            // nothing once they were moved aside.
            const std::string kept = rewrite ? six : *c.aside ? "" : c.bytes;
            EXPECT_EQ(stored("Globals"), kept);
            // Read again, nothing more is moved or told.
            told.clear();
            // A second read finds either a readable value or none, so it must neither move
            // anything nor tell the user.
            readRegistryStream(sandbox.underSoftware().c_str(), "Globals", "Drummer", reads);
            testing_support::runQueuedMessages();
            EXPECT_TRUE(told.empty());
        }
    }
    // Removing the hook restores the real message box for later tests.
    setMessageBoxHook(nullptr);
}

// A stream that cannot be read and cannot be moved aside either (every name
// beside it taken) stays as it is and nothing is written over it; the user
// is told once why, however often it is read or written again. The rule
// holds per key and value name: both drummers keep a "Globals" value, each
// under its own key, and the user hears of each, each message naming its
// key.
TEST_F(RegistrySettings, AStreamThatCannotBeMovedAsideIsToldOfOncePerKeyAndValue)
{
    const auto readsFive = [](InputStream &in) { return in.readInt32() == 5; };
    const auto writeFive = [](OutputStream &out) { return out.write(int32_t{5}); };
    const std::string damaged("\x07\0", 2), taken("x");
    struct Drummer {
        const char *key; // below the sandbox's key
        const char *caption;
    };
    struct Case {
        const char *name;
        std::vector<Drummer> drummers;
    };
    // The told values are the process's: each case has keys of its own.
    const Case cases[] = {
        {"both drummers", {{"Both\\Fill", "Fill Drummer"}, {"Both\\Slice", "Slice Drummer"}}},
        {"one drummer", {{"One\\Fill", "Drummer"}}},
    };
    // Each case uses its own subkeys, because a key and value already told of would stay silent in
    // a later case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HKEY> keys;
        for (const Drummer &d : c.drummers) {
            HKEY drummerKey = nullptr;
            ASSERT_EQ(
                RegCreateKeyExA(key, d.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &drummerKey, nullptr),
                ERROR_SUCCESS);
            keys.push_back(drummerKey);
            // Two bytes, too short for readsFive.
            RegSetValueExA(drummerKey, "Globals", 0, REG_BINARY,
                           reinterpret_cast<const BYTE *>(damaged.data()), 2);
            // Filling "Globals unreadable" and the numbered names 2 to 100 leaves no name to move
            // the value to; the expected text shows 100 is the last one tried.
            for (int n = 1; n <= 100; ++n) {
                const std::string name =
                    n == 1 ? "Globals unreadable" : "Globals unreadable " + std::to_string(n);
                RegSetValueExA(drummerKey, name.c_str(), 0, REG_BINARY,
                               reinterpret_cast<const BYTE *>(taken.data()), 1);
            }
        }
        std::vector<std::string> told;
        setMessageBoxHook([&told](HWND, const char *text, const char *caption, UINT) {
            told.push_back(std::string(caption) + ": " + text);
            return IDOK;
        });
        for (const Drummer &d : c.drummers) {
            const std::string subKey = sandbox.underSoftware() + "\\" + d.key;
            // The first read finds the value unreadable and unmovable, and fails.
            EXPECT_FALSE(readRegistryStream(subKey.c_str(), "Globals", d.caption, readsFive));
        }
        // Waits for at least one message per drummer; the outcome is checked later with EXPECT, so
        // the hook is still removed when the wait times out.
        const bool toldAtAll = testing_support::pumpUntil([&] { return told.size() >= c.drummers.size(); });
        // Two more rounds of rewriting and reading must leave the values untouched and add no
        // message.
        for (int again = 0; again < 2; ++again)
            for (const Drummer &d : c.drummers) {
                const std::string subKey = sandbox.underSoftware() + "\\" + d.key;
                // The rewrite fails because the unreadable value has nowhere to go, and
                // writeFive's bytes do not replace it.
                EXPECT_FALSE(rewriteReadableRegistryStream(subKey.c_str(), "Globals", d.caption, readsFive,
                                                           writeFive));
                EXPECT_FALSE(readRegistryStream(subKey.c_str(), "Globals", d.caption, readsFive));
            }
        testing_support::runQueuedMessages();
        setMessageBoxHook(nullptr);
        EXPECT_TRUE(toldAtAll)
            << "\"Globals\": a Globals block. Written by every engine when it is destroyed.\n"
               "base/registry.cpp: a value that could not be moved aside was not told of for each key";
        std::vector<std::string> expected;
        for (const Drummer &d : c.drummers)
            expected.push_back(
                std::string(d.caption) +
                ": The settings kept in the registry value \"Globals\" of "
                "HKEY_CURRENT_USER\\Software\\" +
                sandbox.underSoftware() + "\\" + d.key +
                " could not be read: they are damaged, or were written by another version. "
                "They could not be kept aside either:\nThe names \"Globals unreadable\" to "
                "\"Globals unreadable 100\" beside it are all taken.\n\nThey stay as they are, "
                "and the settings are not stored there until the value is removed or given "
                "another name.");
        // Exactly one message per key, in drummer order.
        EXPECT_EQ(told, expected) << "once for each key";
        for (HKEY drummerKey : keys) {
            // Both the damaged value and the last taken name keep their bytes.
            EXPECT_EQ(valueOf(drummerKey, "Globals"), damaged) << "kept as it is";
            EXPECT_EQ(valueOf(drummerKey, "Globals unreadable 100"), taken);
            RegCloseKey(drummerKey);
        }
    }
}

// A write that fails part-way leaves what was stored.
TEST_F(RegistrySettings, AStreamWriteThatFailsLeavesWhatWasStored)
{
    const auto readsFive = [](InputStream &in) { return in.readInt32() == 5; };
    const std::string five("\x05\0\0\0", 4);
    set("Globals", REG_BINARY, five.data(), 4);
    // Writes two ints and then reports failure.
    const auto failHalfWay = [](OutputStream &out) {
        return out.write(int32_t{9}) && out.write(int32_t{1}) && false;
    };
    EXPECT_FALSE(rewriteReadableRegistryStream(sandbox.underSoftware().c_str(), "Globals", "Drummer",
                                               readsFive, failHalfWay));
    // Nothing written before the failure reaches the value, so the stored five remains.
    EXPECT_EQ(stored("Globals"), five);
}

} // namespace
