// Reading the forms and texts of a large resource module: 100 generated forms
// of 200 components each and 20,000 named resource strings.
//   forms: ReadDfmForms with its render check against the platform's
//          binary-to-text conversion alone of the same form resources.
//   table: LoadFromModule against ReadDfmForms plus ReadStringTables alone.
// Prints the medians and the two ratios, each the median of the rounds' ratios.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "QorLX/QorLXDataSet.h"
#include "QorTrx/QorTrxDfmUtils.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "QorTrx/QorTrxTable.h"
#include "rtl/FormDesc.h"
#include "win/Files.h"
#include "win/Modules.h"
#include "win/WinApi.h"
#include "../BenchTiming.h"

using rtl::WideString;
namespace dfm = QorTrxDfmUtils;
namespace res = QorTrxResourceUtils;

namespace {

constexpr int kForms = 100;
constexpr int kComponents = 200;
constexpr int kStrings = 20000;

void Fail(const char* what) {
    std::fprintf(stderr, "bench_trx_forms: %s failed (%lu)\n", what, GetLastError());
    std::exit(1);
}

std::string FormText(int f) {
    std::string t = "object Form" + std::to_string(f) + ": TForm" + std::to_string(f) + "\r\n";
    t += "  Caption = 'Form number " + std::to_string(f) + "'\r\n  QorTranslatableProps.WideStrings = (\r\n";
    for (int c = 0; c < kComponents; c += 2) t += "    'Button" + std::to_string(c) + ".Caption'\r\n";
    t += "    'Caption')\r\n";
    for (int c = 0; c < kComponents; ++c) {
        std::string n = std::to_string(c);
        t += "  object Button" + n + ": TButton\r\n    Left = " + n + "\r\n    Top = 8\r\n    Width = 75\r\n";
        t += "    Caption = 'Button caption " + n + "'\r\n    Hint = 'A longer hint text for the button number " + n +
             " that needs a second line'\r\n    Font.Name = 'Tahoma'\r\n    Anchors = [akLeft, akTop]\r\n  end\r\n";
    }
    return t + "end\r\n";
}

void MakeModule(const WideString& file) {
    HANDLE u = BeginUpdateResourceW(win::WStr(file), TRUE);
    if (!u) Fail("BeginUpdateResourceW");
    for (int f = 0; f < kForms; ++f) {
        std::vector<uint8_t> bin = rtl::FormTextToBinary(FormText(f));
        WideString name = rtl::W("TFORM" + std::to_string(f));
        if (!UpdateResourceW(u, reinterpret_cast<LPCWSTR>(RT_RCDATA), win::WStr(name), 0, bin.data(), static_cast<DWORD>(bin.size())))
            Fail("UpdateResourceW form");
    }
    WideString map;
    std::vector<uint8_t> block;
    for (int b = 0; b < kStrings / 16; ++b) {
        block.clear();
        for (int i = 0; i < 16; ++i) {
            int id = b * 16 + i;
            std::string text = "Resource string number " + std::to_string(id) + " with %s in it";
            block.push_back(static_cast<uint8_t>(text.size()));
            block.push_back(0);
            for (char c : text) {
                block.push_back(static_cast<uint8_t>(c));
                block.push_back(0);
            }
            map += rtl::W(std::to_string(id) + "=BenchUnit_SString" + std::to_string(id) + "\r\n");
        }
        if (!UpdateResourceW(u, reinterpret_cast<LPCWSTR>(RT_STRING), MAKEINTRESOURCEW(b + 1), 0, block.data(),
                             static_cast<DWORD>(block.size())))
            Fail("UpdateResourceW strings");
    }
    if (!UpdateResourceW(u, reinterpret_cast<LPCWSTR>(RT_RCDATA), L"QOR.DRC", 0, map.data(), static_cast<DWORD>(map.size() * 2)))
        Fail("UpdateResourceW map");
    const wchar_t guid[] = L"{12345678-1234-1234-1234-123456789012}";
    if (!UpdateResourceW(u, reinterpret_cast<LPCWSTR>(RT_RCDATA), L"QOR_TRX_GUID", 0, const_cast<wchar_t*>(guid), 76))
        Fail("UpdateResourceW identity");
    if (!EndUpdateResourceW(u, FALSE)) Fail("EndUpdateResourceW");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_trx_forms <resource-free dll> [runs]\n");
        return 2;
    }
    win::InstallRuntimeHooks();
    dfm::Initialize();
    QorLXDataSet::Initialize();
    int runs = argc > 2 ? _wtoi(argv[2]) : 7;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    WideString file = win::FromW(temp) + u"bench_trx_forms.DEU";
    if (!CopyFileW(argv[1], win::WStr(file), FALSE)) Fail("CopyFile");
    MakeModule(file);

    // Each round times all four side by side, and each ratio is the median of
    // the rounds' ratios: a drift of the machine's speed during the run moves
    // both sides of a round alike.
    std::vector<double> convert, read, load, readBoth, formsRatio, tableRatio;
    win::ModuleHandle module(res::LoadDataFile(file));
    rtl::TQorStringList names;
    res::ListFormResources(module.get(), names);
    if (names.Count() != kForms) Fail("the module's forms");
    for (int run = 0; run <= runs; ++run) {   // run 0 warms up
        size_t chars = 0;
        double c = bench::TimeMs([&] {
            for (int i = 0; i < names.Count(); ++i) {
                win::TQorResourceStream s(module.get(), names.Strings(i), reinterpret_cast<const wchar_t*>(RT_RCDATA));
                chars += rtl::FormBinaryToText(std::span<const uint8_t>(s.Memory(), static_cast<size_t>(s.Size()))).size();
            }
        });
        double r = 0, both = 0;
        {
            dfm::TDfmFormList forms;
            dfm::TDfmPropertyList all;
            r = bench::TimeMs([&] { dfm::ReadDfmForms(module.get(), file, forms, all); });
            if (chars == 0 || all.empty()) Fail("reading the forms");
        }
        {
            dfm::TDfmFormList forms;
            dfm::TDfmPropertyList all;
            rtl::TQorStringList blocks;
            both = bench::TimeMs([&] {
                dfm::ReadDfmForms(module.get(), file, forms, all);
                res::ReadStringTables(module.get(), blocks);
            });
            if (blocks.Count() != kStrings / 16) Fail("reading the strings");
        }
        double l = 0;
        {
            QorTrxTable::TQorTransTable table;
            l = bench::TimeMs([&] { table.LoadFromModule(u"c:\\bench\\app.exe", file); });
            if (table.RecordCount() != kStrings + kForms * (kComponents / 2 + 1)) Fail("the table's rows");
        }
        if (run == 0) continue;
        convert.push_back(c);
        read.push_back(r);
        readBoth.push_back(both);
        load.push_back(l);
        formsRatio.push_back(r / c);
        tableRatio.push_back(l / both);
    }
    std::printf("forms (%d forms of %d components): ReadDfmForms with render check %.1f ms, conversion alone %.1f ms, ratio %.2f (goal <= 2.0)\n",
                kForms, kComponents, bench::Median(read), bench::Median(convert), bench::Median(formsRatio));
    std::printf("translation table (%d strings): LoadFromModule %.1f ms, ReadDfmForms + ReadStringTables %.1f ms, ratio %.2f (goal <= 2.0)\n",
                kStrings, bench::Median(load), bench::Median(readBoth), bench::Median(tableRatio));
    QorLXDataSet::Finalize();
    dfm::Finalize();
    DeleteFileW(win::WStr(file));
    return 0;
}
