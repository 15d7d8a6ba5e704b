#include "permissions/PermissionStateCombiner.h"

#include "EntityTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using P = PermissionState;

struct Layer
{
    P::Value state;
    bool isRestrictingLayer;
};

P combineLayers(const QList<Layer>& layers)
{
    PermissionStateCombiner combiner;
    for (const Layer& layer : layers) {
        combiner.add(layer.state, layer.isRestrictingLayer);
    }
    return combiner.combine();
}

QString describe(const QList<Layer>& layers)
{
    QStringList parts;
    for (const Layer& layer : layers) {
        parts.append(P(layer.state).name() + (layer.isRestrictingLayer ? "(r)" : ""));
    }
    return parts.join(" < ");
}

// The rules written out independently of the implementation, straight from
// the table: a layer's permitted states depend on its own flag and on whether
// the layer below is restricting with the layers under that one folding to
// Denied; a refused Granted becomes Inherited, except where only Denied is
// left, which absorbs everything.
P referenceCombine(const QList<Layer>& layers)
{
    QList<P::Value> stored;
    auto foldOf = [&stored](int end) {
        P::Value result = P::Inherited;
        for (int i = 0; i < end; ++i) {
            if (stored[i] != P::Inherited) {
                result = stored[i];
            }
        }
        return result;
    };
    for (int i = 0; i < layers.size(); ++i) {
        P::Value state = layers[i].state;
        if (i > 0) {
            const bool own = layers[i].isRestrictingLayer;
            const bool below = layers[i - 1].isRestrictingLayer && foldOf(i - 1) == P::Denied;
            if (own && below) {
                state = P::Denied;
            } else if ((own || below) && state == P::Granted) {
                state = P::Inherited;
            }
        }
        stored.append(state);
    }
    return foldOf(stored.size());
}

TEST(PermissionStateCombinerTest, NoLayerIsInheritedAndOneLayerIsTakenAsItIs)
{
    EXPECT_EQ(PermissionStateCombiner().combine(), P::Inherited);
    for (P::Value state : { P::Denied, P::Granted, P::Inherited }) {
        for (bool flag : { false, true }) {
            EXPECT_EQ(combineLayers({ { state, flag } }), state);
        }
    }
}

TEST(PermissionStateCombinerTest, AllowedValuesByOwnFlagAndConditionBelow)
{
    // Two layers under the new one: a base, and a middle layer whose flag and
    // the base's fold decide condition B.
    struct Case
    {
        bool ownFlag;
        bool middleFlag;
        P::Value base;
        QList<P> allowed;
    };
    const Case cases[] = {
        { false, false, P::Denied, { P::Denied, P::Granted, P::Inherited } },
        { true, false, P::Denied, { P::Denied, P::Inherited } },
        { false, true, P::Denied, { P::Denied, P::Inherited } },
        { true, true, P::Denied, { P::Denied } },
        // B needs the base to be Denied: a restricting middle layer over a
        // Granted base leaves the new layer free to grant.
        { false, true, P::Granted, { P::Denied, P::Granted, P::Inherited } },
        { true, true, P::Inherited, { P::Denied, P::Inherited } },
    };
    for (const Case& c : cases) {
        PermissionStateCombiner combiner;
        combiner.add(c.base, false);
        combiner.add(P::Inherited, c.middleFlag);
        combiner.add(P::Inherited, c.ownFlag);
        EXPECT_EQ(combiner.allowedValues(), c.allowed)
            << c.ownFlag << c.middleFlag << P(c.base).name().toStdString();
    }
}

TEST(PermissionStateCombinerTest, RestrictingLayerCases)
{
    struct Case
    {
        QList<Layer> layers;
        P::Value expected;
    };
    const Case cases[] = {
        // The restricting Granted is stored as Inherited, so the base decides.
        { { { P::Granted, false }, { P::Granted, true }, { P::Inherited, false } }, P::Granted },
        // What the restricting layer alone denied can be granted above it.
        { { { P::Granted, false }, { P::Denied, true }, { P::Granted, false } }, P::Granted },
        // Denied under the restricting layer: the top Granted becomes Inherited.
        { { { P::Denied, false }, { P::Inherited, true }, { P::Granted, false } }, P::Denied },
        { { { P::Inherited, false }, { P::Denied, true }, { P::Inherited, false } }, P::Denied },
        // Two restricting layers over a Denied base: the second can only deny.
        { { { P::Denied, false }, { P::Inherited, true }, { P::Granted, true } }, P::Denied },
        { { { P::Denied, false }, { P::Inherited, true }, { P::Inherited, true } }, P::Denied },
        // Over all-Granted without flags an Inherited basic member means Granted.
        { { { P::Granted, false }, { P::Inherited, false } }, P::Granted },
        { { { P::Granted, false }, { P::Denied, false } }, P::Denied },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(combineLayers(c.layers), c.expected) << describe(c.layers).toStdString();
    }
}

TEST(PermissionStateCombinerTest, EveryStackOfUpToFourLayersMatchesTheReference)
{
    const P::Value states[] = { P::Denied, P::Granted, P::Inherited };
    int checked = 0;
    std::function<void(QList<Layer>&)> extend = [&](QList<Layer>& layers) {
        if (!layers.isEmpty()) {
            ++checked;
            ASSERT_EQ(combineLayers(layers), referenceCombine(layers)) << describe(layers).toStdString();
        }
        if (layers.size() == 4) {
            return;
        }
        for (P::Value state : states) {
            for (bool flag : { false, true }) {
                layers.append({ state, flag });
                extend(layers);
                layers.removeLast();
            }
        }
    };
    QList<Layer> layers;
    extend(layers);
    EXPECT_EQ(checked, 6 + 36 + 216 + 1296);
}

} // namespace
