#pragma once

#include <QString>

// An LDAP result code. The 39 codes of the table have names; a server may
// send any other number (a newer code, an extension's), which is kept as it
// came and named "Other(<number>)", so an operation never waits for a reply
// that was dropped for its code.
class LdapResultCode
{
public:
    enum Value : int
    {
        Success = 0,
        OperationsError = 1,
        ProtocolError = 2,
        TimeLimitExceeded = 3,
        SizeLimitExceeded = 4,
        CompareFalse = 5,
        CompareTrue = 6,
        AuthMethodNotSupported = 7,
        StrongerAuthRequired = 8,
        Referral = 10,
        AdminLimitExceeded = 11,
        UnavailableCriticalExtension = 12,
        ConfidentialityRequired = 13,
        SaslBindInProgress = 14,
        NoSuchAttribute = 16,
        UndefinedAttributeType = 17,
        InappropriateMatching = 18,
        ConstraintViolation = 19,
        AttributeOrValueExists = 20,
        InvalidAttributeSyntax = 21,
        NoSuchObject = 32,
        AliasProblem = 33,
        InvalidDNSyntax = 34,
        AliasDereferencingProblem = 36,
        InappropriateAuthentication = 48,
        InvalidCredentials = 49,
        InsufficientAccessRights = 50,
        Busy = 51,
        Unavailable = 52,
        UnwillingToPerform = 53,
        LoopDetect = 54,
        NamingViolation = 64,
        ObjectClassViolation = 65,
        NotAllowedOnNonLeaf = 66,
        NotAllowedOnRDN = 67,
        EntryAlreadyExists = 68,
        ObjectClassModsProhibited = 69,
        AffectsMultipleDSAs = 71,
        Other = 80
    };

    constexpr LdapResultCode(Value value = Other)
        : m_value(value)
    {
    }

    // For a number of the table: stores it in *out and returns true.
    // Otherwise logs "Unexpected value:" and the number (critical), leaves
    // *out as it was and returns false.
    static bool fromInt(int value, LdapResultCode* out);
    // Any number, as a server sent it; numbers outside the table are kept.
    static LdapResultCode fromWire(int value) { return LdapResultCode(value, 0); }

    int toInt() const { return m_value; }
    Value value() const { return static_cast<Value>(m_value); }
    // True for the 39 numbers of the table.
    bool isKnown() const;

    // The name from the table; "Other(<number>)" for a number outside it.
    QString name() const;
    // The name, " (", the number and ")": "InvalidCredentials (49)".
    QString toString() const;

    friend bool operator==(const LdapResultCode& a, const LdapResultCode& b)
    {
        return a.m_value == b.m_value;
    }

private:
    constexpr LdapResultCode(int value, int)
        : m_value(value)
    {
    }

    int m_value;
};
