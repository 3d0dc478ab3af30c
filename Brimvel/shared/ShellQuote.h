#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The one way outside text enters a shell line: enclosed in single quotes, each
// single quote inside written as '\'' so the shell reads the text back unchanged.
namespace ShellQuote {

QString quote(QStringView text);

// Each word quoted, joined by single spaces.
QString join(const QStringList& words);

// Whether a character makes a word need quoting: one of the 21 characters the shell
// reads specially (' " \ $ ` | & ; < > ( ) * ? [ ] { } ! # ~).
bool isMetacharacter(QChar character);
// The text as one word a shell reads back unchanged: bare when it is a plain word (not
// empty, without white space or a metacharacter), else quoted.
QString word(QStringView text);

} // namespace ShellQuote
