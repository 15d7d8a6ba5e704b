#pragma once

#include "permissions/PermissionStateCombiner.h"

#include <QList>

// Stacks whole permission sets (GlobalPermissions or RoomPermissions), lowest
// first, each with its restricting flag, and folds every member with its own
// PermissionStateCombiner. The base of the two set combiners.
template <typename Set> class PermissionSetsCombiner
{
public:
    // Member by member: the fold of that member over every layer, passing each
    // layer's flag along. All Inherited when there is no layer.
    Set combine() const
    {
        Set result;
        for (int key = 1; key <= Set::MemberCount; ++key) {
            PermissionStateCombiner member;
            for (qsizetype i = 0; i < m_layers.size(); ++i) {
                member.add(m_layers.at(i).stateOfKey(key), m_isRestrictingLayer.at(i));
            }
            result.setStateOfKey(key, member.combine());
        }
        return result;
    }

protected:
    void addLayer(const Set& layer, bool isRestrictingLayer)
    {
        m_layers.append(layer);
        m_isRestrictingLayer.append(isRestrictingLayer);
    }

private:
    QList<Set> m_layers;
    QList<bool> m_isRestrictingLayer;
};
