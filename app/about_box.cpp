// The About box and the library versions.
#include "app/about_box.h"

#include <Qsci/qsciglobal.h>
#include <dlfcn.h>
#include <soci/version.h>
#include <zlib.h>

#include <QMessageBox>
#include <QWidget>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "util/version.h"

namespace kolvane {

namespace {

// The version a shared library that the program opens at its first use reports through
// [function] (a function without arguments returning text); empty when it cannot be loaded.
// The library is only mapped here; it stays for the program's later use.
QString VersionFromLibrary(const char* library, const char* function) {
    void* const handle = dlopen(library, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return QString();
    using VersionFunction = const char* (*)();
    const auto version = reinterpret_cast<VersionFunction>(dlsym(handle, function));
    return version != nullptr ? QString::fromUtf8(version()) : QString();
}

QString Pcre2Version() {
    char version[64] = {};
    if (pcre2_config(PCRE2_CONFIG_VERSION, version) < 0) return QString();
    return QString::fromLatin1(version);
}

}  // namespace

QStringList LibraryVersions() {
    QStringList lines;
    auto add = [&](const QString& name, const QString& version) {
        lines << name + u' ' + (version.isEmpty() ? QObject::tr("(未安装)") : version);
    };
    add(QStringLiteral("Qt"), QString::fromLatin1(qVersion()));
    add(QStringLiteral("QScintilla"), QStringLiteral(QSCINTILLA_VERSION_STR));
    add(QStringLiteral("PCRE2"), Pcre2Version());
    add(QStringLiteral("zlib"), QString::fromLatin1(zlibVersion()));
    // curl_version() gives "libcurl/8.0 OpenSSL/3.0 ..."; the first word is libcurl's own.
    add(QStringLiteral("libcurl"),
        VersionFromLibrary("libcurl.so.4", "curl_version").section(u' ', 0, 0).section(u'/', 1));
    add(QStringLiteral("SQLite"), VersionFromLibrary("libsqlite3.so.0", "sqlite3_libversion"));
    add(QStringLiteral("SOCI"), QStringLiteral(SOCI_LIB_VERSION).replace(u'_', u'.'));
    return lines;
}

QString AboutText() {
    QString text = QStringLiteral("Kolvane ") + QString::fromLatin1(ProgramVersion()) + u'\n';
    text += QObject::tr("编写和运行自动化、网页抓取脚本的工具。") + u'\n' + u'\n';
    text += QObject::tr("使用的库：") + u'\n';
    for (const QString& line : LibraryVersions()) text += QStringLiteral("  ") + line + u'\n';
    return text;
}

void ShowAboutBox(QWidget* parent) {
    QMessageBox box(QMessageBox::NoIcon, QObject::tr("关于 Kolvane"), AboutText(), QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setIconPixmap(parent->windowIcon().pixmap(64, 64));
    box.exec();
}

}  // namespace kolvane
