// The main form: a caption bar that installs SQL-DMO when the installed one
// is missing or too old, then ends.
#include "MarrowindMainFrm.h"

#include <windows.h>

#include "CheckWinInetAndAdo.h"
#include "MarrowindRunLog.h"
#include "QorLX/QorLXSetupUtils.h"
#include "ResStrings.h"
#include "win/Files.h"
#include "win/FormLoader.h"
#include "win/Modules.h"
#include "win/SysCalls.h"

namespace MarrowindMainFrm {

TForm1* Form1 = nullptr;

namespace {

RunOutcome g_outcome = RunOutcome::NotRun;

struct EmbeddedFile {
    const char16_t* resource;
    const char16_t* target;
    bool languageFolder;   // goes to the system folder's Resources\1033
};

const EmbeddedFile kFiles[] = {
    {u"sqldmodll", u"sqldmo.dll", false},  {u"sqldmorll", u"sqldmo.rll", true},
    {u"sqlsvcdll", u"sqlsvc.dll", false},  {u"sqlsvcrll", u"sqlsvc.rll", true},
    {u"sqlwoadll", u"sqlwoa.dll", false},  {u"sqlwiddll", u"sqlwid.dll", false},
    {u"sqlreslddll", u"sqlresld.dll", false}, {u"w95scmdll", u"w95scm.dll", false},
};

void ForceFolders(const WideString& path) {
    // Create each missing level; failures show up when the first file
    // cannot be created there.
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'\\') {
            WideString level = path.substr(0, i);
            if (!win::DirectoryExists(level)) win::CreateDirectoryAuto(level);
        }
    }
}

WideString TemporaryNameBeside(const WideString& fileName) {
    size_t slash = fileName.find_last_of(u'\\');
    WideString folder = slash == WideString::npos ? WideString(u".") : fileName.substr(0, slash);
    return win::GetTempFileNameAuto(folder, u"mwi").value_or(WideString());
}

} // namespace

TForm1::TForm1(win::TComponent* owner) : QorTrxForms::TQorTrxForm(owner, NoDescription{}) {
    PublishMethod("Timer1Timer", [this](rtl::TObject* sender) { Timer1Timer(sender); });
    CreateFromDescriptions();
    Timer1 = dynamic_cast<win::TTimer*>(FindComponent(u"Timer1"));
}

WideString SystemFolder() {
    WideString folder = win::GetSystemDirectoryAuto(MAX_PATH).value_or(WideString());
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    return folder;
}

// The file is written under a temporary name in the target folder and then
// moved over the target, so that a write that fails part-way never leaves a
// truncated DLL in the system folder: the previous file, or none, stays. The
// 9x family has no replacing move; ReplaceFileAuto keeps the same promise there.
void SaveResourceToFile(const WideString& resName, const WideString& fileName) {
    win::TQorResourceStream resource(win::MainInstance(), resName, L"FILE");
    WideString temp = TemporaryNameBeside(fileName);
    if (temp.empty()) throw rtl::EFCreateError(u"Cannot create file %s", {fileName});
    try {
        {
            // The temporary name is ours, not the user's: a folder that takes
            // no new file is reported with the file being installed.
            std::optional<win::TQorFileStream> created;
            try {
                created.emplace(temp, win::fmCreate);
            } catch (const rtl::EFCreateError&) {
                throw rtl::EFCreateError(u"Cannot create file %s", {fileName});
            }
            win::TQorFileStream& file = *created;
            size_t size = static_cast<size_t>(resource.Size());
            if (file.Write(resource.Memory(), size) != size) throw rtl::EWriteError(u"Stream write error");
            if (!FlushFileBuffers(file.Handle())) throw rtl::EWriteError(u"Stream write error");
        }
        if (!win::ReplaceFileAuto(temp, fileName)) throw rtl::EFCreateError(u"Cannot create file %s", {fileName});
    } catch (...) {
        win::DeleteFileAuto(temp);
        throw;
    }
}

void TForm1::Timer1Timer(rtl::TObject*) {
    Timer1->SetEnabled(false);
    // Any error from here on leaves the handler with the outcome as it stands.
    g_outcome = RunOutcome::WriteFailed;
    if (CheckWinInetAndAdo::SqlDmoOutOfDate()) {
        SetCaption(win::LoadResString(Res::SInstalling));
        WideString system = SystemFolder();
        WideString resources = system + u"Resources\\1033\\";
        ForceFolders(resources.substr(0, resources.size() - 1));
        try {
            for (const auto& f : kFiles) {
                WideString target = (f.languageFolder ? resources : system) + f.target;
                SaveResourceToFile(f.resource, target);
                MarrowindRunLog::FileWritten(target);
            }
        } catch (const rtl::Exception& e) {
            throw rtl::Exception(e.Message() + u"\r\n\r\nPlease close all programs and try again.");
        }
        SetCaption(win::LoadResString(Res::SRegistering));
        g_outcome = RunOutcome::RegistrationFailed;
        MarrowindRunLog::Add(u"Registering " + system + u"sqldmo.dll");
        QorLXSetupUtils::RegisterServerDll(system + u"sqldmo.dll");
        MarrowindRunLog::Add(u"Registered " + system + u"sqldmo.dll");
        g_outcome = RunOutcome::Installed;
    } else {
        g_outcome = RunOutcome::Current;
    }
    win::Application->Terminate();
}

RunOutcome Outcome() { return g_outcome; }

int ExitCode() {
    switch (g_outcome) {
        case RunOutcome::Current:
        case RunOutcome::Installed: return 0;
        case RunOutcome::WriteFailed: return 1;
        case RunOutcome::RegistrationFailed: return 2;
        case RunOutcome::NotRun: break;
    }
    return 3;
}

void Initialize() {
    g_outcome = RunOutcome::NotRun;
    win::ComponentClassInfo info;
    info.ClassName = "TForm1";
    info.Parent = "TQorTrxForm";
    win::RegisterComponentClass(std::move(info));
}
void Finalize() {}

} // namespace MarrowindMainFrm
