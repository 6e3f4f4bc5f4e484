// Says in plain words what the installation left in the system folder: each
// SQL-DMO file with its file version, and the registered COM server.
#include <windows.h>
#include <objbase.h>

#include <cstdio>

#include "MarrowindMainFrm.h"
#include "QorLX/QorLXUtils.h"
#include "QorLX/QorLXVerUtils.h"
#include "win/Files.h"
#include "win/WinApi.h"

namespace {
void Say(const rtl::WideString& line) { std::printf("%s\n", rtl::ToUtf8(line).c_str()); }
} // namespace

int wmain() {
    win::InstallRuntimeHooks();
    CoInitialize(nullptr);
    const rtl::WideString system = MarrowindMainFrm::SystemFolder();
    const rtl::WideString resources = system + u"Resources\\1033\\";
    const struct {
        const char16_t* name;
        bool languageFolder;
    } files[] = {{u"sqldmo.dll", false}, {u"sqldmo.rll", true}, {u"sqlsvc.dll", false}, {u"sqlsvc.rll", true},
                 {u"sqlwoa.dll", false}, {u"sqlwid.dll", false}, {u"sqlresld.dll", false}, {u"w95scm.dll", false}};
    Say(u"SQL-DMO files in " + system + u":");
    for (const auto& f : files) {
        rtl::WideString path = (f.languageFolder ? resources : system) + f.name;
        if (win::FileExists(path))
            Say(u"  " + path + u"  version " + QorLXVerUtils::VersionToText(QorLXVerUtils::vsFull, QorLXVerUtils::ReadFileVersion(path)));
        else
            Say(u"  " + path + u"  (not there)");
    }
    rtl::WideString server = QorLXUtils::GetProgIdServerPath(u"SQLDMO.Application.7.0");
    Say(server.empty() ? rtl::WideString(u"SQLDMO.Application.7.0 is not registered.")
                       : u"SQLDMO.Application.7.0 is registered to " + server + u" (version " +
                             QorLXVerUtils::VersionToText(QorLXVerUtils::vsFull, QorLXUtils::GetSqlDmoVersion()) + u").");
    CoUninitialize();
    return 0;
}
