// Copying all resources of a module with 5,000 resources (string tables,
// RCDATA, version information): our writer (qor_unicows.dll) against the
// system's update calls on the same input. Prints the medians and the ratio.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "QorTrx/QorTrxResourceUtils.h"
#include "win/WinApi.h"
#include "../BenchTiming.h"

using namespace QorTrxResourceUtils;
using rtl::WideString;

namespace {

using BeginFn = HANDLE(WINAPI*)(LPCWSTR, BOOL);
using UpdateFn = BOOL(WINAPI*)(HANDLE, LPCWSTR, LPCWSTR, WORD, LPVOID, DWORD);
using EndFn = BOOL(WINAPI*)(HANDLE, BOOL);

struct Calls {
    BeginFn Begin;
    UpdateFn Update;
    EndFn End;
};

void Fail(const char* what) {
    std::fprintf(stderr, "bench_trx_copy: %s failed (%lu)\n", what, GetLastError());
    std::exit(1);
}

void MakeSource(const WideString& file) {
    HANDLE u = BeginUpdateResourceW(win::WStr(file), TRUE);
    if (!u) Fail("BeginUpdateResourceW");
    std::vector<uint8_t> block;
    for (int b = 1; b <= 1000; ++b) {   // 1,000 string blocks of 16 strings
        block.clear();
        for (int i = 0; i < 16; ++i) {
            wchar_t text[40];
            int n = swprintf(text, 40, L"String %d of block %d", i, b);
            block.push_back(static_cast<uint8_t>(n));
            block.push_back(0);
            auto* p = reinterpret_cast<const uint8_t*>(text);
            block.insert(block.end(), p, p + n * 2);
        }
        if (!UpdateResourceW(u, reinterpret_cast<LPCWSTR>(RT_STRING), MAKEINTRESOURCEW(b), 0, block.data(), static_cast<DWORD>(block.size())))
            Fail("UpdateResourceW");
    }
    std::vector<uint8_t> data(300);
    for (int r = 0; r < 3999; ++r) {   // 3,999 named RCDATA of 100 to 400 bytes
        wchar_t name[16];
        swprintf(name, 16, L"R%04d", r);
        data.assign(100 + (r * 37) % 300, static_cast<uint8_t>(r));
        if (!UpdateResourceW(u, reinterpret_cast<LPCWSTR>(RT_RCDATA), name, 0, data.data(), static_cast<DWORD>(data.size())))
            Fail("UpdateResourceW");
    }
    std::vector<uint8_t> version(700, 0x11);   // one version resource (its bytes are copied, not parsed)
    if (!UpdateResourceW(u, reinterpret_cast<LPCWSTR>(RT_VERSION), MAKEINTRESOURCEW(1), 0x0409, version.data(), 700))
        Fail("UpdateResourceW");
    if (!EndUpdateResourceW(u, FALSE)) Fail("EndUpdateResourceW");
}

double CopyOnce(const Calls& calls, const rtl::TQorStringList& resources, const WideString& base, const WideString& dest) {
    CopyFileW(win::WStr(base), win::WStr(dest), FALSE);
    return bench::TimeMs([&] {
        HANDLE u = calls.Begin(win::WStr(dest), TRUE);
        if (!u) Fail("Begin");
        for (int i = 0; i < resources.Count(); ++i) {
            auto* r = static_cast<TResData*>(resources.Objects(i));
            if (!calls.Update(u, r->ResType, r->ResName, r->Language, const_cast<void*>(r->Data), static_cast<DWORD>(r->Size)))
                Fail("Update");
        }
        if (!calls.End(u, FALSE)) Fail("End");
    });
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_trx_copy <resource-free dll> <qor_unicows.dll> [runs]\n");
        return 2;
    }
    WideString base = win::FromW(argv[1]);
    int runs = argc > 3 ? _wtoi(argv[3]) : 7;
    HMODULE lib = LoadLibraryW(argv[2]);
    if (!lib) Fail("LoadLibrary qor_unicows.dll");
    Calls ours{reinterpret_cast<BeginFn>(reinterpret_cast<void*>(GetProcAddress(lib, "BeginUpdateResourceW"))),
               reinterpret_cast<UpdateFn>(reinterpret_cast<void*>(GetProcAddress(lib, "UpdateResourceW"))),
               reinterpret_cast<EndFn>(reinterpret_cast<void*>(GetProcAddress(lib, "EndUpdateResourceW")))};
    if (!ours.Begin || !ours.Update || !ours.End) Fail("GetProcAddress");
    Calls system{&BeginUpdateResourceW, &UpdateResourceW, &EndUpdateResourceW};

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    WideString dir = win::FromW(temp);
    WideString source = dir + u"bench_trx_source.dll", destOurs = dir + u"bench_trx_ours.dll", destSystem = dir + u"bench_trx_system.dll";
    CopyFileW(win::WStr(base), win::WStr(source), FALSE);
    MakeSource(source);

    std::vector<double> tOurs, tSystem;
    {
        win::ModuleHandle module(LoadDataFile(source));
        rtl::TQorStringList resources;
        resources.OwnsObjects = true;
        EnumModuleResources(module.get(), resources);
        if (resources.Count() != 5000) Fail("the source's 5,000 resources");
        CopyOnce(ours, resources, base, destOurs);   // warm-up
        CopyOnce(system, resources, base, destSystem);
        for (int i = 0; i < runs; ++i) {   // alternating, so that drift hits both
            tOurs.push_back(CopyOnce(ours, resources, base, destOurs));
            tSystem.push_back(CopyOnce(system, resources, base, destSystem));
        }
    }
    double o = bench::Median(tOurs), s = bench::Median(tSystem);
    std::printf("resource copy (5,000 resources): ours %.1f ms, system %.1f ms, ratio %.2f (goal <= 1.0)\n", o, s, o / s);
    DeleteFileW(win::WStr(source));
    DeleteFileW(win::WStr(destOurs));
    DeleteFileW(win::WStr(destSystem));
    FreeLibrary(lib);
    return 0;
}
