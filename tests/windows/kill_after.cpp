// Starts a program and ends it the way the task manager or a power switch would: with
// TerminateProcess, at a given moment, so that nothing of the program runs after it. Used to
// kill an import at moments spread over its run.
//
//   kill_after [--after PATH] MS PROGRAM [ARGUMENTS...]
//       kills PROGRAM MS ms after it started or, with --after, MS ms after PATH (which may
//       hold * and ?) first names something (looked for every millisecond), unless it
//       ended before; prints "matado MS"
//       or "terminado CODE MS" (its exit code), MS counted from its start.
//   kill_after --time PATH... -- PROGRAM [ARGUMENTS...]
//       lets PROGRAM run to its end and prints, for each PATH, the ms at which it first
//       existed ("PATH MS", -1 when never seen), then "terminado CODE MS".
//
// Exit code 0 when PROGRAM was started; 2 on a usage error or when it could not start.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// One argument quoted as the C runtime splits a command line back into arguments.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L'"';
}

double elapsedMs(const LARGE_INTEGER& start) {
    LARGE_INTEGER now;
    LARGE_INTEGER freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return double(now.QuadPart - start.QuadPart) * 1000.0 / double(freq.QuadPart);
}

bool start(wchar_t** args, int count, PROCESS_INFORMATION& pi, LARGE_INTEGER& started) {
    std::wstring line;
    for (int i = 0; i < count; ++i)
        line += (i ? L" " : L"") + quoted(args[i]);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    if (!CreateProcessW(args[0], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        std::fwprintf(stderr, L"no se ha podido iniciar %ls: error %lu\n", args[0], GetLastError());
        return false;
    }
    QueryPerformanceCounter(&started);
    return true;
}

// A path, or a pattern with * and ?, that names something now.
bool exists(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW(path.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    return true;
}

DWORD exitCode(HANDLE process) {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 4 && std::wcscmp(argv[1], L"--time") == 0) {
        std::vector<std::wstring> paths;
        int i = 2;
        for (; i < argc && std::wcscmp(argv[i], L"--") != 0; ++i)
            paths.push_back(argv[i]);
        if (i + 1 >= argc) {
            std::fwprintf(stderr, L"uso: kill_after --time RUTA... -- PROGRAMA [ARGUMENTOS...]\n");
            return 2;
        }
        PROCESS_INFORMATION pi;
        LARGE_INTEGER started;
        if (!start(argv + i + 1, argc - i - 1, pi, started))
            return 2;
        std::vector<double> seen(paths.size(), -1);
        while (WaitForSingleObject(pi.hProcess, 1) == WAIT_TIMEOUT)
            for (size_t p = 0; p < paths.size(); ++p)
                if (seen[p] < 0 && exists(paths[p]))
                    seen[p] = elapsedMs(started);
        const double ran = elapsedMs(started);
        for (size_t p = 0; p < paths.size(); ++p)
            std::wprintf(L"%ls %.0f\n", paths[p].c_str(), seen[p]);
        std::wprintf(L"terminado %lu %.0f\n", exitCode(pi.hProcess), ran);
        return 0;
    }
    int i = 1;
    std::wstring after;
    if (argc >= 3 && std::wcscmp(argv[1], L"--after") == 0) {
        after = argv[2];
        i = 3;
    }
    if (argc - i < 2) {
        std::fwprintf(stderr, L"uso: kill_after [--after RUTA] MS PROGRAMA [ARGUMENTOS...]\n");
        return 2;
    }
    const double ms = std::wcstod(argv[i], nullptr);
    PROCESS_INFORMATION pi;
    LARGE_INTEGER started;
    if (!start(argv + i + 1, argc - i - 1, pi, started))
        return 2;
    double from = after.empty() ? 0 : -1; // when the count of MS began
    for (;;) {
        const double now = elapsedMs(started);
        if (from < 0 && exists(after))
            from = now;
        if (from >= 0 && now - from >= ms) {
            TerminateProcess(pi.hProcess, 9);
            WaitForSingleObject(pi.hProcess, INFINITE);
            std::wprintf(L"matado %.0f\n", now);
            return 0;
        }
        const DWORD wait = from < 0 ? 1 : DWORD(from + ms - now) + 1;
        if (WaitForSingleObject(pi.hProcess, wait) != WAIT_TIMEOUT)
            break;
    }
    std::wprintf(L"terminado %lu %.0f\n", exitCode(pi.hProcess), elapsedMs(started));
    return 0;
}
