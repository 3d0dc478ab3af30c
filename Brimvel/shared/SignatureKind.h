#pragma once

#include <QString>

// The code-signature class of a program. Equal by case; two developer signatures are
// equal when their team identifiers are.
struct SignatureKind {
    enum class Case {
        developer,     // valid, not the platform vendor's, with a team identifier
        apple,         // valid and the platform vendor's own
        adHoc,         // valid without a team identifier, or flagged ad hoc
        unsignedCode,  // carries no signature
        unreadable,    // cannot be opened as code, or does not validate
    };

    Case kind = Case::unreadable;
    QString teamID;  // only for developer

    static SignatureKind developer(const QString& teamID) { return {Case::developer, teamID}; }
    static SignatureKind apple() { return {Case::apple, {}}; }
    static SignatureKind adHoc() { return {Case::adHoc, {}}; }
    static SignatureKind unsignedCode() { return {Case::unsignedCode, {}}; }
    static SignatureKind unreadable() { return {Case::unreadable, {}}; }

    bool operator==(const SignatureKind& other) const
    {
        return kind == other.kind && (kind != Case::developer || teamID == other.teamID);
    }
};
