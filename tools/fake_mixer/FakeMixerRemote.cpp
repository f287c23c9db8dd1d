// A stand-in for the outside mixer's remote-control library. It appends a line to
// "loads.txt" beside itself when it is loaded and when it is unloaded:
//   attach <pid>
//   detach <pid> free windows=<n>   (FreeLibrary; n: the program's main form and meter windows
//                                    of this process that still exist)
//   detach <pid> exit               (unloaded by the end of the process)
// Each entry point answers its place in the interface's list (1 to 8), so that a caller can tell
// which one it reached. Built with FAKE_MIXER_PARTIAL it lacks three of them.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

HMODULE g_self = nullptr;

void Record(const char* line)
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(g_self, path, MAX_PATH);
    std::wstring file(path, length);
    file = file.substr(0, file.find_last_of(L'\\') + 1) + L"loads.txt";
    const HANDLE out = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(out, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
    CloseHandle(out);
}

BOOL CALLBACK CountProgramWindows(HWND window, LPARAM count)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (process == GetCurrentProcessId() &&
        (std::wcscmp(className, L"TFmMainKs") == 0 || std::wcsncmp(className, L"BrimloOSDWindow", 15) == 0))
        ++*reinterpret_cast<int*>(count);
    return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    char line[96];
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        std::snprintf(line, sizeof line, "attach %lu\r\n", GetCurrentProcessId());
        Record(line);
    } else if (reason == DLL_PROCESS_DETACH && reserved) {
        std::snprintf(line, sizeof line, "detach %lu exit\r\n", GetCurrentProcessId());
        Record(line);
    } else if (reason == DLL_PROCESS_DETACH) {
        int windows = 0;
        EnumWindows(CountProgramWindows, reinterpret_cast<LPARAM>(&windows));
        std::snprintf(line, sizeof line, "detach %lu free windows=%d\r\n", GetCurrentProcessId(), windows);
        Record(line);
    }
    return TRUE;
}

#define FAKE_MIXER_EXPORT extern "C" __declspec(dllexport) LONG WINAPI

FAKE_MIXER_EXPORT VBVMR_Login() { return 1; }
FAKE_MIXER_EXPORT VBVMR_Logout() { return 2; }
#ifndef FAKE_MIXER_PARTIAL
FAKE_MIXER_EXPORT VBVMR_RunVoicemeeter(LONG) { return 3; }
#endif
FAKE_MIXER_EXPORT VBVMR_GetVoicemeeterType(LONG* type)
{
    *type = 2;
    return 4;
}
FAKE_MIXER_EXPORT VBVMR_GetVoicemeeterVersion(LONG* version)
{
    *version = 0x02000000;
    return 5;
}
#ifndef FAKE_MIXER_PARTIAL
FAKE_MIXER_EXPORT VBVMR_IsParametersDirty() { return 6; }
#endif
FAKE_MIXER_EXPORT VBVMR_GetParameterFloat(char*, float* value)
{
    *value = 0.5f;
    return 7;
}
#ifndef FAKE_MIXER_PARTIAL
FAKE_MIXER_EXPORT VBVMR_SetParameterFloat(char*, float) { return 8; }
#endif
