#pragma once

#include "permissions/PermissionSetsCombiner.h"
#include "permissions/RoomPermissions.h"

// Folds RoomPermissions layers, lowest first; a layer flagged as restricting
// can narrow the layers below it but never grant.
class RoomPermissionsCombiner : public PermissionSetsCombiner<RoomPermissions>
{
public:
    void add(const RoomPermissions& layer, bool isRestrictingLayer) { addLayer(layer, isRestrictingLayer); }
};
