#pragma once

#include <QString>
#include <QStringView>

// How an application's bundle identifier is allowed to name files in the Library folders.
//
// An identifier comes from the application's own Info.plist, so it is outside text: it
// may hold "/", "..", or be a single word that names half the Library. It makes leftover
// paths only when it is a reverse-DNS name, and it claims an entry of a scanned folder
// only as a run of whole dotted components of the entry's name.
namespace LeftoverNames {

// A reverse-DNS name: at least two labels joined by single dots, each label made of
// ASCII letters, digits and hyphens ("com.example.App", "org.mozilla.firefox-beta").
// So "", ".", "..", "com", ".com.example", "com..example", "com.example." and anything
// holding "/" or another character are refused.
bool isReverseDNS(QStringView identifier);

// Whether the entry name holds the identifier as whole dotted components: the name
// itself ("com.example.App"), with a suffix ("com.example.App.plist",
// "com.example.App.helper.plist") or with a prefix ("TEAMID.com.example.App",
// "group.com.example.App.shared"). Letter case counts. "com.example.Ap" and
// "com.example.AppX" are not held by "com.example.App.plist".
bool holdsIdentifier(QStringView name, QStringView identifier);

} // namespace LeftoverNames
