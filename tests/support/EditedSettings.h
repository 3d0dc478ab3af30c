#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

// Settings files as a hand edit or an editor leaves them, for the tests of what the
// rescue of a file that cannot be read keeps.
namespace EditedSettings {

// What a user keeps at the top of the settings file, as the program writes it: the
// protected list ("/home/me/Taxes") and the choice of the classic shell.
inline QByteArray keptAtTheTop()
{
    return "{\n  \"settings.whitelist\": [\"/home/me/Taxes\"],\n  \"brimvel.powerUser\": true,\n";
}

// 40,000 scan paths pasted below them, the object closed: some 2 MB, all of it JSON.
inline QByteArray scanPathsPasted()
{
    QByteArray bytes = "  \"settings.scanPaths\": [";
    for (int path = 0; path < 40'000; ++path)
        bytes += QByteArray(path ? ",\n    \"" : "\"") + "/home/me/Projects/checkout-" + QByteArray::number(path) + "/src\"";
    return bytes + "]\n}\n";
}

// A whole settings file of some 2 MB: the top above, the scan paths below.
inline QByteArray twoMegabytes()
{
    return keptAtTheTop() + scanPathsPasted();
}

// A small settings file with a stray comma after its last key.
inline QByteArray withAStrayComma()
{
    return keptAtTheTop() + "  \"settings.logRetentionDays\": 45,\n}\n";
}

// The text as an editor saves it in another encoding, with or without its byte-order mark.
inline QByteArray encoded(const QByteArray& utf8, QStringConverter::Encoding encoding, bool mark)
{
    QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(QString::fromUtf8(utf8));
}

// The top above with the choice of shell commented out by `comment` ("//", "#", or "/*",
// which is closed after it), and the object closed.
inline QByteArray shellChoiceCommentedOut(const QByteArray& comment)
{
    return "{\n  \"settings.whitelist\": [\"/home/me/Taxes\"],\n  " + comment + " \"brimvel.powerUser\": true,"
           + (comment == "/*" ? " */" : "") + "\n  \"settings.logRetentionDays\": 45\n}\n";
}

} // namespace EditedSettings
