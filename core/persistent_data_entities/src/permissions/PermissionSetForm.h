#pragma once

#include "enums/PermissionState.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

// The stored and text forms shared by GlobalPermissions and RoomPermissions:
// member i of a set (in the set's fixed order) is key i + 1 of its ArgMap.
// Works on the sets' member tables, so both stay plain rows of states.
struct PermissionSetForm
{
    enum StateText
    {
        NamedStates,
        StateNumbers
    };

    // A set kept as a nested blob under `key` of a record's properties map:
    // all Inherited when the key is absent (the record predates the set), all
    // Denied when the value is not a readable permission blob (logged).
    template <typename Set> static Set fromPropertiesKey(const ArgMap& properties, qint16 key)
    {
        if (!properties.contains(key)) {
            return Set();
        }
        // A value of another type comes back as this default, which no
        // reader accepts, so it takes the same Denied path as damaged bytes.
        return Set::fromByteArray(properties.value(key, QByteArray(1, '\xff')));
    }

    // What a record whose whole properties blob is unreadable holds: the
    // permission layer inside it can no longer be trusted to deny.
    template <typename Set> static Set forUnreadableProperties()
    {
        qCritical() << "ArgMap::fromByteArray failed; permissions taken as all Denied";
        return Set::allDenied();
    }

    template <typename Set> static Set uniform(PermissionState state)
    {
        Set set;
        for (auto member : Set::members()) {
            set.*member = state;
        }
        return set;
    }

    template <typename Set> static PermissionState stateOfKey(const Set& set, int key)
    {
        if (key < 1 || key > Set::MemberCount) {
            return PermissionState::Inherited;
        }
        return set.*(Set::members()[key - 1]);
    }

    template <typename Set> static void setStateOfKey(Set* set, int key, PermissionState state)
    {
        if (key >= 1 && key <= Set::MemberCount) {
            set->*(Set::members()[key - 1]) = state;
        }
    }

    template <typename Set> static QByteArray toByteArray(const Set& set)
    {
        ArgMap map;
        for (int key = 1; key <= Set::MemberCount; ++key) {
            map.insert(qint16(key), qint8(stateOfKey(set, key).toInt()));
        }
        return map.toByteArray();
    }

    // See GlobalPermissions::fromByteArray.
    template <typename Set> static bool fromByteArray(const QByteArray& bytes, Set* target)
    {
        ArgMap map;
        if (!ArgMap::fromByteArray(bytes, &map)) {
            qCritical() << "ArgMap::fromByteArray failed";
            return false;
        }
        Set set;
        for (int key = 1; key <= Set::MemberCount; ++key) {
            if (map.contains(qint16(key))) {
                setStateOfKey(&set, key, storedState(map, qint16(key)));
            }
        }
        *target = set;
        return true;
    }

    template <typename Set>
    static QString toString(const Set& set, const QString& fullMethodName, StateText stateText)
    {
        ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(fullMethodName));
        for (int i = 0; i < Set::MemberCount; ++i) {
            const QString name = QString::fromLatin1(Set::memberNames()[i]);
            const PermissionState state = set.*(Set::members()[i]);
            if (stateText == NamedStates) {
                builder.add(name + QStringLiteral(".name()"), state.name());
            } else {
                builder.add(name, QString::number(state.toInt()));
            }
        }
        return builder.toString();
    }

private:
    // The state stored under a key that is present. A value that is not a
    // qint8 naming a state reads as Denied, with a critical line: a damaged
    // blob must never grant, and Inherited would let a basic set, resolved
    // over all-Granted, grant.
    static PermissionState storedState(const ArgMap& map, qint16 key);
};
