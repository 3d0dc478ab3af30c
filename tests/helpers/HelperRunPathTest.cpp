#include "platform/AdministratorHelper.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <elf.h>

namespace {

using namespace Qt::StringLiterals;

// The library search folders a program names in its dynamic section (DT_RPATH and
// DT_RUNPATH), each entry as written; an error text instead when the file is not a 64-bit
// ELF file whose dynamic section can be read.
struct SearchPath {
    std::vector<std::string> entries;
    std::string error;
};

template<typename T>
bool readAt(const QByteArray& bytes, quint64 offset, T& value)
{
    if (offset > quint64(bytes.size()) || quint64(bytes.size()) - offset < sizeof(T))
        return false;
    std::memcpy(&value, bytes.constData() + offset, sizeof(T));
    return true;
}

SearchPath librarySearchPath(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, "cannot be read"};
    const QByteArray bytes = file.readAll();
    Elf64_Ehdr header {};
    if (!readAt(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
        return {{}, "not a 64-bit ELF file"};
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!readAt(bytes, header.e_shoff + i * sizeof(Elf64_Shdr), sections[i]))
            return {{}, "a section header lies beyond the file"};
    }
    SearchPath found;
    bool dynamic = false;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_DYNAMIC)
            continue;
        dynamic = true;
        if (section.sh_link >= sections.size())
            return {{}, "the dynamic section names no string table"};
        const Elf64_Shdr& strings = sections[section.sh_link];
        for (quint64 at = 0; at + sizeof(Elf64_Dyn) <= section.sh_size; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry {};
            if (!readAt(bytes, section.sh_offset + at, entry))
                return {{}, "the dynamic section lies beyond the file"};
            if (entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag != DT_RPATH && entry.d_tag != DT_RUNPATH)
                continue;
            if (entry.d_un.d_val >= strings.sh_size || strings.sh_offset + entry.d_un.d_val >= quint64(bytes.size()))
                return {{}, "a search path lies beyond its string table"};
            const QByteArray text(bytes.constData() + strings.sh_offset + entry.d_un.d_val);
            for (const QByteArray& part : text.split(':'))
                found.entries.push_back(part.toStdString());
        }
    }
    if (!dynamic)
        found.error = "no dynamic section";
    return found;
}

// The search folders that are empty (the working folder) or not a path from "/" (the
// working folder, or a folder beside the program that its trust check does not cover).
std::vector<std::string> unsafeEntries(const SearchPath& searchPath)
{
    std::vector<std::string> unsafe;
    for (const std::string& entry : searchPath.entries) {
        if (entry.empty() || entry.front() != '/')
            unsafe.push_back(entry.empty() ? "(empty)" : entry);
    }
    return unsafe;
}

std::string joined(const std::vector<std::string>& entries)
{
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i)
        text += (i == 0 ? "" : " ") + entries[i];
    return text;
}

// The administrator helper runs as root wherever it was started from: it finds its
// libraries through no empty or relative search folder, as built and as installed.
TEST(HelperRunPath, TheBuiltHelperSearchesNoRelativeFolder)
{
    const SearchPath searchPath = librarySearchPath(AdministratorHelper::path());
    ASSERT_EQ(searchPath.error, "") << AdministratorHelper::path().toStdString();
    EXPECT_EQ(joined(unsafeEntries(searchPath)), "");
}

TEST(HelperRunPath, TheInstalledHelperSearchesNoRelativeFolder)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    install.start(QStringLiteral(BRIMVEL_CMAKE_COMMAND),
                  {u"-DCMAKE_INSTALL_PREFIX="_s + prefix.path(), u"-P"_s, QStringLiteral(BRIMVEL_ADMIN_INSTALL_SCRIPT)});
    ASSERT_TRUE(install.waitForFinished(60'000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString installed = prefix.filePath(u"libexec/brimvel/brimvel-admin"_s);
    const SearchPath searchPath = librarySearchPath(installed);
    ASSERT_EQ(searchPath.error, "") << installed.toStdString();
    EXPECT_EQ(joined(unsafeEntries(searchPath)), "");
}

// The application starts set-group-ID wherever its user starts it from: it names no
// library search folder, which the loader of a set-ID start would search before the
// system's, as built (the empty entries of the build's padding are the working folder) and
// as installed.
TEST(HelperRunPath, TheBuiltApplicationNamesNoSearchFolder)
{
    const SearchPath searchPath = librarySearchPath(QStringLiteral(BRIMVEL_APPLICATION));
    ASSERT_EQ(searchPath.error, "") << BRIMVEL_APPLICATION;
    EXPECT_EQ(joined(searchPath.entries), "");
}

TEST(HelperRunPath, TheInstalledApplicationNamesNoSearchFolder)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    install.start(QStringLiteral(BRIMVEL_CMAKE_COMMAND),
                  {u"-DCMAKE_INSTALL_PREFIX="_s + prefix.path(), u"-DCMAKE_INSTALL_COMPONENT=Unspecified"_s, u"-P"_s,
                   QStringLiteral(BRIMVEL_INSTALL_SCRIPT)});
    ASSERT_TRUE(install.waitForFinished(120'000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString installed = prefix.filePath(u"bin/brimvel"_s);
    const SearchPath searchPath = librarySearchPath(installed);
    ASSERT_EQ(searchPath.error, "") << installed.toStdString();
    EXPECT_EQ(joined(searchPath.entries), "");
}

// The reading itself: a program built with such search folders shows them.
TEST(HelperRunPath, ReadsTheSearchFoldersOfAProgram)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"main.c"_s);
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("int main(void) { return 0; }\n");
    file.close();
    QProcess compiler;
    compiler.start(u"cc"_s, {source, u"-o"_s, dir.filePath(u"program"_s), u"-Wl,--enable-new-dtags,-rpath,::/usr/lib:$ORIGIN/../lib"_s});
    if (!compiler.waitForFinished(60'000) || compiler.exitStatus() != QProcess::NormalExit || compiler.exitCode() != 0)
        GTEST_SKIP() << "no C compiler here";
    const SearchPath searchPath = librarySearchPath(dir.filePath(u"program"_s));
    ASSERT_EQ(searchPath.error, "");
    EXPECT_EQ(joined(searchPath.entries), "  /usr/lib $ORIGIN/../lib");
    EXPECT_EQ(joined(unsafeEntries(searchPath)), "(empty) (empty) $ORIGIN/../lib");
}

} // namespace
