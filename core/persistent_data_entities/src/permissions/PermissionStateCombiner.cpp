/*
 * Folds one permission member across stacked layers, lowest first. add records each state with its
 * restricting flag and, past the first layer, swaps a state that allowedValues does not permit for
 * Inherited, or for Denied when Inherited is not permitted either. combine folds every stored
 * state with overriddenBy, starting from Inherited.
 */
#include "permissions/PermissionStateCombiner.h"

void PermissionStateCombiner::add(PermissionState state, bool isRestrictingLayer)
{
    m_states.append(state);
    m_isRestrictingLayer.append(isRestrictingLayer);
    // The first layer is kept as given; only later layers can be cut down.
    if (m_states.size() == 1) {
        return;
    }
    // allowedValues runs after the append, so its last entry is the state just added, judged by
    // its own flag and by the layer below it.
    const QList<PermissionState> allowed = allowedValues();
    if (allowed.contains(state)) {
        return;
    }
    m_states.last()
        = allowed.contains(PermissionState::Inherited) ? PermissionState::Inherited : PermissionState::Denied;
}

QList<PermissionState> PermissionStateCombiner::allowedValues() const
{
    QList<PermissionState> allowed = PermissionState::allValues();
    const qsizetype last = m_states.size() - 1;
    if (last < 0) {
        return allowed;
    }
    // Removing "the second entry" twice is deliberate: with Granted gone the
    // second entry is Inherited, which leaves Denied alone.
    if (m_isRestrictingLayer.at(last)) {
        allowed.removeAt(1);
    }
    // fold(last - 1) folds the first last - 1 states, starting from Inherited.
    if (last >= 1 && m_isRestrictingLayer.at(last - 1) && fold(last - 1) == PermissionState::Denied) {
        allowed.removeAt(1);
    }
    return allowed;
}

PermissionState PermissionStateCombiner::combine() const
{
    // With no layers the fold is simply Inherited.
    return fold(m_states.size());
}

PermissionState PermissionStateCombiner::fold(qsizetype end) const
{
    PermissionState result = PermissionState::Inherited;
    for (qsizetype i = 0; i < end; ++i) {
        result = result.overriddenBy(m_states.at(i));
    }
    return result;
}
