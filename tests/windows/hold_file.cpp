// Holds a file as a virus scanner does: opened sharing nothing, for a while. With --after
// N it first watches the file, without opening it, until it has appeared or its time of
// last writing has changed N times, then takes it the moment the writer lets go. With
// --from-start PROGRAM.exe the time held counts from when that program has started (the
// file is held already), so that the program meets the hold whatever its start takes.
//
//   vt_hold_file PATH MILLISECONDS [--after N] [--from-start PROGRAM.exe]
//                [--timeout MILLISECONDS]
//
// Prints "vigilando" once it watches the file, "retenido" when it holds it and "suelto"
// when it lets go. Exit code 0 when
// it held the file, 1 when the file never changed or could not be taken within the time
// (default 120 s), 2 on wrong arguments.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// The time of last writing, or 0 while there is no such file.
unsigned long long lastWritten(const wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

bool running(const std::wstring& program) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry))
        found = _wcsicmp(entry.szExeFile, program.c_str()) == 0;
    CloseHandle(snapshot);
    return found;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fwprintf(stderr, L"uso: vt_hold_file RUTA MILISEGUNDOS [--after N] "
                              L"[--timeout MILISEGUNDOS]\n");
        return 2;
    }
    const wchar_t* path = argv[1];
    const DWORD holdFor = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    int changes = 0;
    std::wstring program;
    ULONGLONG timeout = 120000;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::wstring(argv[i]) == L"--after")
            changes = static_cast<int>(std::wcstol(argv[i + 1], nullptr, 10));
        else if (std::wstring(argv[i]) == L"--from-start")
            program = argv[i + 1];
        else if (std::wstring(argv[i]) == L"--timeout")
            timeout = std::wcstoull(argv[i + 1], nullptr, 10);
        else
            return 2;
    }
    const ULONGLONG end = GetTickCount64() + timeout;

    // Polled often: the writer's next open comes within milliseconds.
    unsigned long long seen = lastWritten(path);
    std::wprintf(L"vigilando\n");
    std::fflush(stdout);
    while (changes > 0) {
        if (GetTickCount64() > end) {
            std::fwprintf(stderr, L"el archivo no ha cambiado a tiempo\n");
            return 1;
        }
        const unsigned long long now = lastWritten(path);
        if (now != 0 && now != seen)
            --changes;
        seen = now;
        if (changes > 0)
            Sleep(1);
    }

    // The writer may still have it open: taken as soon as it closes it.
    HANDLE h = INVALID_HANDLE_VALUE;
    while ((h = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) == INVALID_HANDLE_VALUE) {
        if (GetTickCount64() > end) {
            std::fwprintf(stderr, L"no se ha podido retener el archivo (error %lu)\n",
                          GetLastError());
            return 1;
        }
        Sleep(1);
    }
    std::wprintf(L"retenido\n");
    std::fflush(stdout);
    while (!program.empty() && !running(program)) {
        if (GetTickCount64() > end) {
            CloseHandle(h);
            std::fwprintf(stderr, L"%ls no ha empezado a tiempo\n", program.c_str());
            return 1;
        }
        Sleep(1);
    }
    Sleep(holdFor);
    CloseHandle(h);
    std::wprintf(L"suelto\n");
    std::fflush(stdout);
    return 0;
}
