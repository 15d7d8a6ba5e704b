#pragma once

#include "permissions/GlobalPermissions.h"
#include "permissions/PermissionSetsCombiner.h"

// Folds GlobalPermissions layers, lowest first; no layer restricts, so each
// member is the highest layer's state that is not Inherited.
class GlobalPermissionsCombiner : public PermissionSetsCombiner<GlobalPermissions>
{
public:
    void add(const GlobalPermissions& layer) { addLayer(layer, false); }
};
