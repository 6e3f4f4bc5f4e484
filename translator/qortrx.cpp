// qortrx: the translators' tool. Creates the resource module of a language
// for a program, moves its texts out to a gettext PO file and back in, and
// tells how far a module is translated. Runs on the same units as the
// program, so a module it writes is exactly one the program would write.
#include <cstdio>
#include <string>
#include <vector>

#include "QorTrxTool.h"
#include "rtl/WideString.h"
#include "win/Forms.h"
#include "win/SysCalls.h"
#include "win/WinApi.h"

int wmain(int argc, wchar_t** argv) {
    win::InstallRuntimeHooks();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(rtl::ToUtf8(win::FromW(argv[i])));
    win::TApplication application;
    std::string out, err;
    int code;
    {
        qortrx::ToolUnits units;
        code = qortrx::RunTool(args, out, err);
    }
    fwrite(out.data(), 1, out.size(), stdout);
    fwrite(err.data(), 1, err.size(), stderr);
    return code;
}
