// Rebuilding a resource module for a program with 100 forms and 20,000
// resource strings (UpdateTranslationModule) against the copy of that
// program's resources into the template, which any rebuild must make.
// Prints the medians and the ratio.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "QorLX/QorLXDataSet.h"
#include "QorLX/QorLXUtils.h"
#include "QorLX/QorLXVarArrayDataSet.h"
#include "QorLX/QorLXVerUtils.h"
#include "QorTrx/QorTrxDfmUtils.h"
#include "QorTrx/QorTrxMinimumDll.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "QorTrx/QorTrxTable.h"
#include "QorTrx/QorTrxUtils.h"
#include "rtl/FormDesc.h"
#include "win/Forms.h"
#include "win/WinApi.h"
#include "../BenchTiming.h"

using namespace QorTrxResourceUtils;
using rtl::WideString;

namespace {

constexpr int kForms = 100;
constexpr int kLabels = 10;
constexpr int kStrings = 20000;

void Fail(const char* what) {
    std::fprintf(stderr, "bench_trx_rebuild: %s failed (%lu)\n", what, GetLastError());
    std::exit(1);
}

void WriteTemplate(const WideString& file) {
    HANDLE f = CreateFileW(win::WStr(file), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) Fail("CreateFileW");
    DWORD written = 0;
    auto image = QorTrxMinimumDll::MinimumDllImage();
    if (!WriteFile(f, image.data(), static_cast<DWORD>(image.size()), &written, nullptr)) Fail("WriteFile");
    CloseHandle(f);
}

void SetIdentity(const WideString& file, const char16_t* guid) {
    HANDLE u = BeginResourceUpdate(file, false);
    if (!u) Fail("BeginResourceUpdate");
    SaveRcText(u, u"QOR_TRX_GUID", guid);
    if (!EndResourceUpdate(u, false)) Fail("EndResourceUpdate");
}

std::string FormText(int n) {
    std::string name = "Form" + std::to_string(n);
    std::string t = "object " + name + ": T" + name + "\r\n  Caption = 'Form number " + std::to_string(n) + "'\r\n";
    t += "  QorTranslatableProps.WideStrings = (\r\n    'Caption'";
    for (int l = 1; l <= kLabels; ++l) t += "\r\n    'Label" + std::to_string(l) + ".Caption'\r\n    'Label" + std::to_string(l) + ".Hint'";
    t += ")\r\n";
    for (int l = 1; l <= kLabels; ++l) {
        t += "  object Label" + std::to_string(l) + ": TLabel\r\n";
        t += "    Caption = 'Label " + std::to_string(l) + " of form " + std::to_string(n) + "'\r\n";
        t += "    Hint = 'What label " + std::to_string(l) + " shows'\r\n  end\r\n";
    }
    return t + "end\r\n";
}

// A program: the template with string tables, their id map, forms and an identity.
void MakeProgram(const WideString& file) {
    WriteTemplate(file);
    HANDLE u = BeginUpdateResourceW(win::WStr(file), TRUE);
    if (!u) Fail("BeginUpdateResourceW");
    std::u16string map;
    std::vector<uint8_t> block;
    for (int b = 1; b <= kStrings / 16; ++b) {
        block.clear();
        for (int i = 0; i < 16; ++i) {
            int id = (b - 1) * 16 + i;
            std::u16string text = rtl::W("Text number " + std::to_string(id) + (id % 50 == 0 ? " of %s for %d" : ""));
            block.push_back(static_cast<uint8_t>(text.size()));
            block.push_back(0);
            auto* p = reinterpret_cast<const uint8_t*>(text.data());
            block.insert(block.end(), p, p + text.size() * 2);
            map += rtl::W(std::to_string(id) + "=BenchUnit_S" + std::to_string(id) + "\r\n");
        }
        if (!UpdateResourceW(u, reinterpret_cast<LPCWSTR>(RT_STRING), MAKEINTRESOURCEW(b), 0, block.data(), static_cast<DWORD>(block.size())))
            Fail("UpdateResourceW");
    }
    if (!UpdateResourceW(u, reinterpret_cast<LPCWSTR>(RT_RCDATA), L"QOR.DRC", 0, map.data(), static_cast<DWORD>(map.size() * 2)))
        Fail("UpdateResourceW");
    for (int n = 1; n <= kForms; ++n) {
        std::vector<uint8_t> form = rtl::FormTextToBinary(FormText(n));
        std::wstring name = L"TFORM" + std::to_wstring(n);
        if (!UpdateResourceW(u, reinterpret_cast<LPCWSTR>(RT_RCDATA), name.c_str(), 0, form.data(), static_cast<DWORD>(form.size())))
            Fail("UpdateResourceW");
    }
    if (!EndUpdateResourceW(u, FALSE)) Fail("EndUpdateResourceW");
    SetIdentity(file, u"{AAAAAAAA-0000-4000-8000-000000000001}");
}

// Every tenth text translated, so the merge carries real translations.
void Translate(const WideString& program, const WideString& module) {
    QorTrxTable::TQorTransTable table;
    table.LoadFromModule(program, module);
    int row = 0;
    for (table.First(); !table.Eof(); table.Next(), ++row) {
        if (row % 10) continue;
        table.Edit();
        table.SetTranValue(table.TranValue() + u" (\u00FCbersetzt)");
        table.SetTranslated(true);
        table.Post();
    }
    table.SaveToModule();
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    win::InstallRuntimeHooks();
    int runs = argc > 1 ? _wtoi(argv[1]) : 5;
    win::TApplication application;
    QorLXVerUtils::Initialize();
    QorLXUtils::Initialize();
    QorTrxDfmUtils::Initialize();
    QorLXDataSet::Initialize();
    QorLXVarArrayDataSet::Initialize();
    QorTrxUtils::Initialize();
    QorTrxTable::Initialize();
    QorTrxResourceUtils::Initialize();
    QorTrxDfmUtils::ShowBusyMessage = nullptr;   // no windows while timing

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    WideString dir = win::FromW(temp) + u"qortrx_rebuild_bench";
    CreateDirectoryW(win::WStr(dir), nullptr);
    WideString program = dir + u"\\bench.exe", floor = dir + u"\\floor.dll";
    try {
        MakeProgram(program);
        WideString module = dir + u"\\bench.DEU";
        DeleteFileW(win::WStr(module));
        CreateTranslationModule(program, 0x0407);
        Translate(program, module);
        SetIdentity(program, u"{BBBBBBBB-0000-4000-8000-000000000002}");   // a new build

        std::vector<double> rebuild, copy;
        for (int i = 0; i < runs; ++i) {
            rebuild.push_back(bench::TimeMs([&] { UpdateTranslationModule(program, module); }));
            copy.push_back(bench::TimeMs([&] {
                WriteTemplate(floor);
                CopyModuleResources(program, floor);
            }));
        }
        double r = bench::Median(rebuild), c = bench::Median(copy);
        std::printf("module rebuild (100 forms, 20,000 strings): rebuild %.0f ms, copy %.0f ms, ratio %.2f (goal <= 3.0)\n", r, c, r / c);
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "bench_trx_rebuild: %s\n", e.what());
        return 1;
    }
    for (const char16_t* f : {u"\\bench.exe", u"\\bench.DEU", u"\\floor.dll"}) DeleteFileW(win::WStr(dir + f));
    RemoveDirectoryW(win::WStr(dir));
    return 0;
}
