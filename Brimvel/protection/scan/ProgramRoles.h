#pragma once

#include "protection/scan/ShellPrograms.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// What a program does with what it reads and with its words, as far as the reading of a
// shell text needs it: downloaders, filters that hand on what they read, printing
// commands, programs whose words are text, and those that edit, load or put in place
// property lists. Pure functions; callable from any thread.
namespace ProgramRoles {

// Whether a word is a cluster of short options (one hyphen) that holds a letter.
bool hasLetter(const QString& word, QChar letter);

// Whether any of a call's arguments passes a test.
bool anyArgument(const ShellPrograms::Call& call, const std::function<bool(const QString&)>& test);

// curl and wget.
bool isDownloader(const QString& name);

// Filters that hand on what they read: cat, tee, the decompressors, tr, dd, sponge without
// a file and the like.
bool passesOn(const QString& name, const ShellPrograms::Call& call);

// Whether such a filter hands on what it reads as it is: cat without options, tee, pv,
// sponge.
bool keepsText(const QString& name, const ShellPrograms::Call& call);

// echo, printf and zsh's print.
bool isPrinter(QStringView name);

// The commands that edit, load or put in place property lists, which read their words as
// the outer shell expanded them.
bool readsExpandedWords(QStringView name);

// Programs whose words are text: what they print, search for, show or record.
bool takesText(const QString& name);

// The texts a printing command may write, as a shell reading them would see them, with
// the line end echo writes after them.
QStringList printedTexts(const QString& name, const QStringList& arguments);

} // namespace ProgramRoles
