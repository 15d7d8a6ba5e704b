#pragma once

#include "enums/PermissionState.h"

#include <QList>

// Folds the layers of one permission, lowest first, into the effective state.
// Each added layer is checked against what the layers below allow: a
// restricting layer can narrow but never grant, and the layer right above a
// restricting one cannot grant what was already denied under it. A plain
// value built for one computation.
class PermissionStateCombiner
{
public:
    // Appends a layer. The lowest layer is taken as it is; a later one whose
    // state is not allowed is stored as Inherited when that is allowed, else
    // as Denied.
    void add(PermissionState state, bool isRestrictingLayer);

    // The states permitted for the layer added last, in the order Denied,
    // Granted, Inherited (all three while there is no layer).
    QList<PermissionState> allowedValues() const;

    // The highest stored layer that is not Inherited; Inherited when there is
    // none.
    PermissionState combine() const;

private:
    // The fold of the stored states of layers [0, end).
    PermissionState fold(qsizetype end) const;

    QList<PermissionState> m_states;
    QList<bool> m_isRestrictingLayer;
};
