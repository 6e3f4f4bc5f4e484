// The SQL-DMO version check against fixture DLLs registered as its COM server.
#include <gtest/gtest.h>

#include <windows.h>

#include "QorLX/QorLXUtils.h"
#include "QorLX/QorLXVerUtils.h"
#include "TestPaths.h"
#include "win/Registry.h"

using QorLXVerUtils::PackVersion;
using rtl::WideString;

namespace {

const WideString kClsid70 = u"{6D1A4C39-0E83-4B43-9C4E-3F2D7A58B001}";
const WideString kClsidBase = u"{6D1A4C39-0E83-4B43-9C4E-3F2D7A58B002}";
const WideString kProgId70 = u"SQLDMO.Application.7.0";
const WideString kProgIdBase = u"SQLDMO.Application";

class SqlDmoRegistration : public ::testing::Test {
protected:
    void SetUp() override { Unregister(); }
    void TearDown() override { Unregister(); }

    static void Unregister() {
        win::TQorRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        for (const WideString& key : {kProgId70, kProgIdBase, u"CLSID\\" + kClsid70, u"CLSID\\" + kClsidBase}) reg.DeleteKey(key);
    }

    // Registers ProgId under Clsid with the server path written as given.
    static void Register(const WideString& progId, const WideString& clsid, const WideString& serverPath) {
        win::TQorRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        ASSERT_TRUE(reg.OpenKey(progId + u"\\CLSID", true));
        reg.WriteString(u"", clsid);
        ASSERT_TRUE(reg.OpenKey(u"CLSID\\" + clsid + u"\\InprocServer32", true));
        reg.WriteString(u"", serverPath);
        reg.CloseKey();
    }
};

TEST_F(SqlDmoRegistration, NothingRegisteredGivesZero) {
    EXPECT_EQ(QorLXUtils::GetProgIdServerPath(kProgId70), u"");
    EXPECT_EQ(QorLXUtils::GetSqlDmoVersion(), 0);
}

TEST_F(SqlDmoRegistration, InstalledVersionsAndTheMinimum) {
    // The minimum is 1998.11: build and revision never matter.
    const struct {
        const char16_t* fixture;
        int64_t version;
        bool current;
    } cases[] = {
        {u"fix_v1998_11_0_0.dll", PackVersion(1998, 11, 0, 0), true},
        {u"fix_v1998_11_13_0.dll", PackVersion(1998, 11, 13, 0), true},
        {u"fix_v2000_80_194_0.dll", PackVersion(2000, 80, 194, 0), true},
        {u"fix_v1998_10_99_99.dll", PackVersion(1998, 10, 99, 99), false},
    };
    const int32_t minimum = 0x07CE000B;
    for (const auto& c : cases) {
        Register(kProgId70, kClsid70, Fixture(c.fixture));
        EXPECT_EQ(QorLXUtils::GetProgIdServerPath(kProgId70), Fixture(c.fixture));
        int64_t v = QorLXUtils::GetSqlDmoVersion();
        EXPECT_EQ(v, c.version) << rtl::ToUtf8(c.fixture);
        EXPECT_EQ(QorLXVerUtils::MajorMinor(v) >= minimum, c.current) << rtl::ToUtf8(c.fixture);
    }
}

TEST_F(SqlDmoRegistration, VersionedProgIdWinsOverTheBareOne) {
    Register(kProgId70, kClsid70, Fixture(u"fix_v1998_11_0_0.dll"));
    Register(kProgIdBase, kClsidBase, Fixture(u"fix_v2000_80_194_0.dll"));
    EXPECT_EQ(QorLXUtils::GetSqlDmoVersion(), PackVersion(1998, 11, 0, 0));
}

TEST_F(SqlDmoRegistration, MissingFileUnderVersionedProgIdFallsBack) {
    Register(kProgId70, kClsid70, Fixture(u"gone\\sqldmo.dll"));
    Register(kProgIdBase, kClsidBase, Fixture(u"fix_v2000_80_194_0.dll"));
    EXPECT_EQ(QorLXUtils::GetProgIdVersion(kProgId70), 0);
    EXPECT_EQ(QorLXUtils::GetSqlDmoVersion(), PackVersion(2000, 80, 194, 0));
}

TEST_F(SqlDmoRegistration, EnvironmentReferenceIsNotExpanded) {
    Register(kProgId70, kClsid70, u"%SystemRoot%\\system32\\kernel32.dll");
    EXPECT_EQ(QorLXUtils::GetProgIdServerPath(kProgId70), u"%SystemRoot%\\system32\\kernel32.dll");
    EXPECT_EQ(QorLXUtils::GetSqlDmoVersion(), 0);
}

TEST_F(SqlDmoRegistration, AnExpandableServerPathIsTakenAsStored) {
    const struct {
        WideString path;
        int64_t version;
    } cases[] = {
        {Fixture(u"fix_v1998_11_13_0.dll"), PackVersion(1998, 11, 13, 0)},   // nothing to expand: read as is
        {u"%SystemRoot%\\system32\\kernel32.dll", 0},                      // the reference stays unexpanded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::ToUtf8(c.path));
        Register(kProgId70, kClsid70, u"");
        HKEY key;
        WideString server = u"CLSID\\" + kClsid70 + u"\\InprocServer32";
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, win::WStr(server), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        RegSetValueExW(key, nullptr, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(c.path.c_str()),
                       static_cast<DWORD>((c.path.size() + 1) * 2));
        RegCloseKey(key);
        EXPECT_EQ(QorLXUtils::GetProgIdServerPath(kProgId70), c.path);
        EXPECT_EQ(QorLXUtils::GetSqlDmoVersion(), c.version);
    }
}

TEST_F(SqlDmoRegistration, FileWithoutVersionCountsAsAbsent) {
    Register(kProgId70, kClsid70, Fixture(u"fix_no_version.dll"));
    EXPECT_EQ(QorLXUtils::GetSqlDmoVersion(), 0);
}

// A registration broken by some other program must not stop start-up: a
// server value that is not text names no server.
TEST_F(SqlDmoRegistration, ServerValueThatIsNotTextCountsAsNotInstalled) {
    const DWORD number = 1;
    const BYTE bytes[] = {0x43, 0x00, 0x3A, 0x00};
    const struct {
        DWORD type;
        const BYTE* data;
        DWORD size;
    } cases[] = {
        {REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number},
        {REG_BINARY, bytes, sizeof bytes},
        {REG_MULTI_SZ, bytes, sizeof bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Register(kProgId70, kClsid70, u"");
        Register(kProgIdBase, kClsidBase, Fixture(u"fix_v1998_11_0_0.dll"));
        HKEY key;
        WideString path = u"CLSID\\" + kClsid70 + u"\\InprocServer32";
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, win::WStr(path), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, nullptr, 0, c.type, c.data, c.size), ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(QorLXUtils::GetProgIdServerPath(kProgId70), u"");
        EXPECT_EQ(QorLXUtils::GetProgIdVersion(kProgId70), 0);
        // The next ProgID is still asked.
        EXPECT_EQ(QorLXUtils::GetSqlDmoVersion(), PackVersion(1998, 11, 0, 0));
        Unregister();
    }
}

} // namespace
