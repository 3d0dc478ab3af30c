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

} // namespace ShellQuote
