#include "base/Win32Helpers.h"

#include <vector>

namespace {

using CompareStringOrdinalFn = int(WINAPI*)(LPCWCH, int, LPCWCH, int, BOOL);
using GetTickCount64Fn = ULONGLONG(WINAPI*)();
using GetFinalPathNameByHandleWFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

template <typename Entry>
Entry KernelEntry(const char* name)
{
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}

// Looked up once, on first use, by whichever thread comes first.
struct KernelEntries {
    CompareStringOrdinalFn compareStringOrdinal = KernelEntry<CompareStringOrdinalFn>("CompareStringOrdinal");
    GetTickCount64Fn getTickCount64 = KernelEntry<GetTickCount64Fn>("GetTickCount64");
    GetFinalPathNameByHandleWFn getFinalPathNameByHandleW =
        KernelEntry<GetFinalPathNameByHandleWFn>("GetFinalPathNameByHandleW");
};

const KernelEntries& Kernel()
{
    static const KernelEntries entries;
    return entries;
}

wchar_t FoldedCase(wchar_t c)
{
    wchar_t folded = c;
    CharUpperBuffW(&folded, 1);
    return folded;
}

std::wstring WithoutLongPathPrefix(std::wstring path)
{
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

}  // namespace

bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    if (const auto compare = Kernel().compareStringOrdinal)
        return compare(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
               CSTR_EQUAL;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldedCase(a[i]) != FoldedCase(b[i])) return false;
    }
    return true;
}

ULONGLONG TickCount64()
{
    if (const auto tickCount64 = Kernel().getTickCount64) return tickCount64();
    return GetTickCount();
}

std::wstring FinalPathOf(HANDLE file)
{
    const auto finalPath = Kernel().getFinalPathNameByHandleW;
    if (!finalPath || !file || file == INVALID_HANDLE_VALUE) return {};
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = finalPath(file, buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < buffer.size()) return WithoutLongPathPrefix(std::wstring(buffer.data(), length));
        buffer.resize(length + 1);
    }
}
