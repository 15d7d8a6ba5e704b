/*
 * Names LDAP result codes by searching one constant table of number and name pairs. Every lookup
 * goes through find, so fromInt, isKnown, name and toString agree on which numbers are known.
 * fromInt refuses numbers outside the table, while fromWire keeps any number, and name then falls
 * back to a generated "Other(<number>)".
 */
#include "LdapResultCode.h"

#include <QDebug>

namespace {

struct Entry
{
    int number;
    const char* name;
};

// The numbers are distinct, so the match find returns is the only one and row order does not
// matter for lookup. Other (80) is itself a row, so 80 is named "Other", not "Other(80)".
constexpr Entry kEntries[] = {
    { LdapResultCode::Success, "Success" },
    { LdapResultCode::OperationsError, "OperationsError" },
    { LdapResultCode::ProtocolError, "ProtocolError" },
    { LdapResultCode::TimeLimitExceeded, "TimeLimitExceeded" },
    { LdapResultCode::SizeLimitExceeded, "SizeLimitExceeded" },
    { LdapResultCode::CompareFalse, "CompareFalse" },
    { LdapResultCode::CompareTrue, "CompareTrue" },
    { LdapResultCode::AuthMethodNotSupported, "AuthMethodNotSupported" },
    { LdapResultCode::StrongerAuthRequired, "StrongerAuthRequired" },
    { LdapResultCode::Referral, "Referral" },
    { LdapResultCode::AdminLimitExceeded, "AdminLimitExceeded" },
    { LdapResultCode::UnavailableCriticalExtension, "UnavailableCriticalExtension" },
    { LdapResultCode::ConfidentialityRequired, "ConfidentialityRequired" },
    { LdapResultCode::SaslBindInProgress, "SaslBindInProgress" },
    { LdapResultCode::NoSuchAttribute, "NoSuchAttribute" },
    { LdapResultCode::UndefinedAttributeType, "UndefinedAttributeType" },
    { LdapResultCode::InappropriateMatching, "InappropriateMatching" },
    { LdapResultCode::ConstraintViolation, "ConstraintViolation" },
    { LdapResultCode::AttributeOrValueExists, "AttributeOrValueExists" },
    { LdapResultCode::InvalidAttributeSyntax, "InvalidAttributeSyntax" },
    { LdapResultCode::NoSuchObject, "NoSuchObject" },
    { LdapResultCode::AliasProblem, "AliasProblem" },
    { LdapResultCode::InvalidDNSyntax, "InvalidDNSyntax" },
    { LdapResultCode::AliasDereferencingProblem, "AliasDereferencingProblem" },
    { LdapResultCode::InappropriateAuthentication, "InappropriateAuthentication" },
    { LdapResultCode::InvalidCredentials, "InvalidCredentials" },
    { LdapResultCode::InsufficientAccessRights, "InsufficientAccessRights" },
    { LdapResultCode::Busy, "Busy" },
    { LdapResultCode::Unavailable, "Unavailable" },
    { LdapResultCode::UnwillingToPerform, "UnwillingToPerform" },
    { LdapResultCode::LoopDetect, "LoopDetect" },
    { LdapResultCode::NamingViolation, "NamingViolation" },
    { LdapResultCode::ObjectClassViolation, "ObjectClassViolation" },
    { LdapResultCode::NotAllowedOnNonLeaf, "NotAllowedOnNonLeaf" },
    { LdapResultCode::NotAllowedOnRDN, "NotAllowedOnRDN" },
    { LdapResultCode::EntryAlreadyExists, "EntryAlreadyExists" },
    { LdapResultCode::ObjectClassModsProhibited, "ObjectClassModsProhibited" },
    { LdapResultCode::AffectsMultipleDSAs, "AffectsMultipleDSAs" },
    { LdapResultCode::Other, "Other" },
};

// Linear scan. The returned pointer points into the static table and stays valid for the whole
// program; it is null when the number has no row.
const Entry* find(int number)
{
    for (const Entry& entry : kEntries) {
        if (entry.number == number) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

bool LdapResultCode::fromInt(int value, LdapResultCode* out)
{
    // out is written only on success, so it must point to a code whenever value is in the table.
    if (find(value) == nullptr) {
        qCritical() << "Unexpected value:" << value;
        return false;
    }
    *out = fromWire(value);
    return true;
}

bool LdapResultCode::isKnown() const
{
    return find(m_value) != nullptr;
}

QString LdapResultCode::name() const
{
    if (const Entry* entry = find(m_value)) {
        return QString::fromLatin1(entry->name);
    }
    // For example, a code made by fromWire(99) gives "Other(99)".
    return QStringLiteral("Other(%1)").arg(m_value);
}

QString LdapResultCode::toString() const
{
    // Built on name, so a number outside the table repeats itself: 99 gives "Other(99) (99)".
    return QStringLiteral("%1 (%2)").arg(name()).arg(m_value);
}
