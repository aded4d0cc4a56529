#pragma once

// Tempolan.ini after a run, compared with what it should hold.
//
// On Windows the system's own profile function writes it and keeps every other line as it
// was, so the bytes are compared. Wine's writes the whole file anew in its own layout
// (blank lines and the blanks around names dropped, LF made CR LF): under Wine the file is
// compared as the system reads it back, section by section, key by key.

#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace profile_file {

#ifdef Q_OS_WIN
inline bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Every section and its lines, in order, as the system's profile functions read them.
inline QString asRead(const QString& path) {
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    std::wstring names(32768, L'\0');
    names.resize(GetPrivateProfileSectionNamesW(names.data(), DWORD(names.size()), file.c_str()));
    QString out;
    for (const QString& name : QString::fromStdWString(names).split(QChar(0), Qt::SkipEmptyParts)) {
        std::wstring lines(32768, L'\0');
        lines.resize(GetPrivateProfileSectionW(reinterpret_cast<LPCWSTR>(name.utf16()),
                                               lines.data(), DWORD(lines.size()), file.c_str()));
        out += u'[' + name + QStringLiteral("]\n") +
               QString::fromStdWString(lines).replace(QChar(0), u'\n');
    }
    return out;
}
#endif

inline void expectHolds(const QString& path, const QByteArray& expected) {
#ifdef Q_OS_WIN
    if (underWine()) {
        QTemporaryDir dir;
        const QString other = dir.filePath(QStringLiteral("esperado.ini"));
        testing_support::writeFile(other, expected);
        EXPECT_EQ(asRead(path), asRead(other));
        return;
    }
#endif
    EXPECT_EQ(testing_support::readFile(path), expected);
}

} // namespace profile_file
