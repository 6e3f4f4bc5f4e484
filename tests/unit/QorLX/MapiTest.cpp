// Simple MAPI: the records, flags and parent window that MAPISendMail gets,
// and the result codes as messages. The mail goes to our recording
// MAPI32.DLL, loaded in a child that prefers it to Wine's own; Wine's MAPI is
// never reached (it may hand the mail to the desktop's mail handler).
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

#include "ChildRun.h"
#include "ComponentFixtures.h"
#include "QorLX/QorLXMapiUtils.h"
#include "rtl/SysUtils.h"
#include "win/Shell.h"
#include "win/StackTrace.h"

using QorLXMapiUtils::MapiErrorText;
using QorLXMapiUtils::SendMapiMail;
using rtl::WideString;

namespace {

const bool kHooks = (win::InstallRuntimeHooks(), true);

std::string U8(const WideString& s) { return rtl::ToUtf8(s); }

TEST(MapiErrorText, EachCodeHasItsMessage) {
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {1, "The user canceled one of the dialog boxes. No message was sent."},
        {2, "One or more unspecified errors occurred. No message was sent."},
        {3, "There was no default logon, and the user failed to log on successfully when the logon dialog box was "
            "displayed. No message was sent."},
        {5, "There was insufficient memory to proceed. No message was sent."},
        {9, "There were too many file attachments. No message was sent."},
        {10, "There were too many recipients. No message was sent."},
        {11, "The specified attachment was not found. No message was sent."},
        {12, "The specified attachment could not be opened. No message was sent."},
        {14, "A recipient did not appear in the address list. No message was sent."},
        {15, "The type of a recipient was not MAPI_TO, MAPI_CC, or MAPI_BCC. No message was sent."},
        {18, "The text in the message was too large. No message was sent."},
        {21, "A recipient matched more than one of the recipient descriptor structures and MAPI_DIALOG was not set. "
             "No message was sent."},
        {25, "One or more recipients were invalid or did not resolve to any address."},
        // Codes outside the table.
        {4, "MAPISendMail resulted in an error (4)."},
        {26, "MAPISendMail resulted in an error (26)."},
    };
    for (const auto& c : cases) EXPECT_EQ(U8(MapiErrorText(c.code)), c.text) << c.code;
}

// --- In the child that loads our recording MAPI32.DLL -------------------------------------

class RecordingMapi : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::IsChild() || !test_support::GetEnv(u"MARROWIND_MAPI_DOUBLE")) GTEST_SKIP() << "runs in the child";
        placed_ = std::make_unique<test_support::PlacedFile>(*test_support::GetEnv(u"MARROWIND_MAPI_DOUBLE"),
                                                           test_support::ExeDir() + u"\\mapi32.dll");
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        record_ = win::FromW(temp) + u"marrowind-mapi-record.txt";
        DeleteFileW(win::WStr(record_));
        attachment_ = win::FromW(temp) + u"marrowind-mapi-attachment.txt";
        HANDLE file = CreateFileW(win::WStr(attachment_), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written;
        WriteFile(file, "report\r\n", 8, &written, nullptr);
        CloseHandle(file);
        SetEnvironmentVariableW(L"MARROWIND_MAPI_RECORD", win::WStr(record_));
        SetResult(0);
    }
    void TearDown() override {
        DeleteFileW(win::WStr(record_));
        DeleteFileW(win::WStr(attachment_));
        SetEnvironmentVariableW(L"MARROWIND_MAPI_RECORD", nullptr);
        SetEnvironmentVariableW(L"MARROWIND_MAPI_RESULT", nullptr);
    }
    void SetResult(int code) { SetEnvironmentVariableW(L"MARROWIND_MAPI_RESULT", std::to_wstring(code).c_str()); }
    // The recorded fields; empty when MAPISendMail was not called.
    std::map<std::string, std::string> Recorded() {
        std::map<std::string, std::string> fields;
        HANDLE file = CreateFileW(win::WStr(record_), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return fields;
        std::string text;
        char buffer[4096];
        DWORD n;
        while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n) text.append(buffer, n);
        CloseHandle(file);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            size_t eq = line.find('=');
            if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return fields;
    }
    std::string Attachment() const { return rtl::WideToAnsi(attachment_); }
    // As the recording writes text: backslashes doubled.
    static std::string Escaped(const std::string& text) {
        std::string out;
        for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out;
    }

    std::unique_ptr<test_support::PlacedFile> placed_;
    WideString record_, attachment_;
};

TEST_F(RecordingMapi, TheDialogsMailPassesTheThreeRecordsAndFlags9) {
    HWND window = CreateWindowW(L"STATIC", L"app", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    win::SetApplicationWindow(window);
    SendMapiMail("Marrowind Issue", "Error message:\r\n  Line one\r\nLine two", Attachment(), "", "",
                 "Marrowind Support", "support@example.com", false);
    win::SetApplicationWindow(nullptr);
    DestroyWindow(window);
    std::map<std::string, std::string> r = Recorded();
    const std::map<std::string, std::string> expected = {
        {"session", "0"},
        {"uiParam", std::to_string(reinterpret_cast<uintptr_t>(window))},
        {"flags", "9"},
        {"reserved", "0"},
        {"message", "set"},
        {"message.ulReserved", "0"},
        {"message.lpszSubject", "\"Marrowind Issue\""},
        // Line breaks reach the client as they are.
        {"message.lpszNoteText", "\"Error message:\\r\\n  Line one\\r\\nLine two\""},
        {"message.lpszMessageType", "nil"},
        {"message.lpszDateReceived", "nil"},
        {"message.lpszConversationID", "nil"},
        {"message.flFlags", "0"},
        {"originator", "nil"},
        {"message.nRecipCount", "1"},
        {"recip0", "set"},
        {"recip0.ulReserved", "0"},
        {"recip0.ulRecipClass", "1"},
        {"recip0.lpszName", "\"Marrowind Support\""},
        {"recip0.lpszAddress", "\"SMTP:support@example.com\""},
        {"recip0.ulEIDSize", "0"},
        {"recip0.lpEntryID", "nil"},
        {"message.nFileCount", "1"},
        {"file0.ulReserved", "0"},
        {"file0.flFlags", "0"},
        {"file0.nPosition", "4294967295"},
        {"file0.lpszPathName", "\"" + Escaped(Attachment()) + "\""},
        {"file0.lpszFileName", "nil"},
        {"file0.lpFileType", "nil"},
        {"file0.content", "\"report\\r\\n\""},
    };
    EXPECT_EQ(r, expected);
}

TEST_F(RecordingMapi, OriginatorAndNamesDefaultToTheAddresses) {
    SendMapiMail("", "", "", "", "me@example.com", "", "you@example.com", true);
    std::map<std::string, std::string> r = Recorded();
    EXPECT_EQ(r["flags"], "1");
    EXPECT_EQ(r["message.lpszSubject"], "nil");
    EXPECT_EQ(r["message.lpszNoteText"], "nil");
    EXPECT_EQ(r["originator.ulRecipClass"], "0");
    EXPECT_EQ(r["originator.lpszName"], "\"me@example.com\"");
    EXPECT_EQ(r["originator.lpszAddress"], "\"SMTP:me@example.com\"");
    EXPECT_EQ(r["recip0.lpszName"], "\"you@example.com\"");
    EXPECT_EQ(r["message.nFileCount"], "0");
}

TEST_F(RecordingMapi, AnEmptySupportAddressPassesNoRecipient) {
    SendMapiMail("Subject", "Body", Attachment(), "", "", "Marrowind Support", "", false);
    std::map<std::string, std::string> r = Recorded();
    EXPECT_EQ(r["message.nRecipCount"], "0");
    EXPECT_EQ(r.count("recip0"), 0u);
}

TEST_F(RecordingMapi, ResultCodesBecomeExceptions) {
    SetResult(1);   // the user closed the compose window: silent
    EXPECT_THROW(SendMapiMail("S", "B", "", "", "", "", "a@b", false), rtl::EAbort);
    SetResult(26);
    try {
        SendMapiMail("S", "B", "", "", "", "", "a@b", false);
        ADD_FAILURE() << "no exception";
    } catch (const rtl::EAbort&) {
        ADD_FAILURE() << "EAbort for 26";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(U8(e.Message()), "MAPISendMail resulted in an error (26).");
    }
    SetResult(0);
    EXPECT_NO_THROW(SendMapiMail("S", "B", "", "", "", "", "a@b", false));
}

// A mail client that faults inside the call: the fault comes back as an
// exception with its message, and the process goes on.
TEST_F(RecordingMapi, AFaultInTheMailClientComesBackAsAnAccessViolation) {
    SetEnvironmentVariableW(L"MARROWIND_MAPI_FAULT", L"1");
    try {
        SendMapiMail("S", "B", Attachment(), "", "", "", "a@b", false);
        ADD_FAILURE() << "no exception";
    } catch (const win::EAccessViolation& e) {
        EXPECT_EQ(U8(e.Message()).rfind("Access violation at address ", 0), 0u) << U8(e.Message());
        EXPECT_NE(U8(e.Message()).find(". Write of address "), std::string::npos) << U8(e.Message());
    }
    SetEnvironmentVariableW(L"MARROWIND_MAPI_FAULT", nullptr);
    EXPECT_EQ(Recorded()["message.nFileCount"], "1");
    // The library was released on the way out: the next mail loads it afresh.
    EXPECT_NO_THROW(SendMapiMail("S", "B", "", "", "", "", "a@b", false));
}

TEST(MapiMissing, NoLibraryGivesItsMessage) {
    if (!test_support::IsChild() || !test_support::GetEnv(u"MARROWIND_MAPI_MISSING")) GTEST_SKIP() << "runs in the child";
    try {
        SendMapiMail("S", "B", "", "", "", "", "a@b", false);
        ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(U8(e.Message()), "Mapi32.dll is not available at this time.");
    }
}

TEST(Mapi, RecordingLibraryInAChild) {
    if (test_support::IsChild()) GTEST_SKIP();
    test_support::Options options;
    options.NativeFirst = {u"mapi32"};
    // Copied beside this program by the build.
    options.Env.emplace_back(u"MARROWIND_MAPI_DOUBLE", test_support::ExeDir() + u"\\mapi-recorder\\MAPI32.DLL");
    EXPECT_EQ(test_support::Run(u"RecordingMapi.*", options), 0u) << "the child failed; its output is above";
}

TEST(Mapi, NoLibraryInAChild) {
    if (test_support::IsChild()) GTEST_SKIP();
    test_support::Options options;
    options.Disabled = {u"mapi32"};
    options.Env.emplace_back(u"MARROWIND_MAPI_MISSING", WideString(u"1"));
    EXPECT_EQ(test_support::Run(u"MapiMissing.*", options), 0u) << "the child failed; its output is above";
}

} // namespace
