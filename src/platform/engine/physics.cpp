/*
 * Finds the touch areas under a point and reports when pairs of areas start or stop overlapping.
 * The static queries forward to the current scene's world, where each hit gets a Rank and Above
 * orders the ranks, so the single-hit and list queries agree on what is topmost. The trigger phase
 * rebuilds the contact list, compares it with the previous run's, and only then calls hooks.
 */
#include "platform/engine/physics.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "platform/engine/drawable.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"

namespace engine {

bool Physics::queriesHitTriggers = true;

namespace {

struct Rank {
    float z;
    int layer;
    int order;
    std::uint64_t serial;
    std::size_t index;  // later-added area on the same object wins
};

// Layer and order come from the enabled drawable that sorts highest: of (layer 1, order 5) and
// (layer 2, order 0) the second wins. With no such drawable both stay at the lowest int, so at
// equal z the area ranks below drawn ones.
Rank RankOf(const TouchArea* area, std::size_t index) {
    const Object* o = area->Owner();
    Rank r{o->Position().z, std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
           o->Serial(), index};
    for (std::size_t i = 0; i < o->ComponentCount(); ++i) {
        if (const auto* d = dynamic_cast<const Drawable*>(o->ComponentAt(i));
            d && d->IsActiveAndEnabled()) {
            if (d->sortingLayer > r.layer || (d->sortingLayer == r.layer && d->order > r.order)) {
                r.layer = d->sortingLayer;
                r.order = d->order;
            }
        }
    }
    return r;
}

// True when a is above b.
bool Above(const Rank& a, const Rank& b) {
    if (a.z != b.z) {
        return a.z < b.z;
    }
    if (a.layer != b.layer) {
        return a.layer > b.layer;
    }
    if (a.order != b.order) {
        return a.order > b.order;
    }
    if (a.serial != b.serial) {
        return a.serial > b.serial;
    }
    // No two hits share an index, so ranks never tie and the unstable std::sort still gives one
    // fixed order.
    return a.index > b.index;
}

// Filters the point queries only; the trigger phase ignores queriesHitTriggers, so contacts go on
// when it is off.
bool Takes(const TouchArea* area) {
    return area->IsActiveAndEnabled() && (Physics::queriesHitTriggers || !area->isTrigger);
}

}  // namespace

TouchArea* Physics::OverlapPoint(Vec2 world) {
    Scene* scene = Scene::Current();
    return scene ? scene->Physics().OverlapPoint(world) : nullptr;
}

void Physics::OverlapPointAll(Vec2 world, std::vector<TouchArea*>& out) {
    out.clear();
    if (Scene* scene = Scene::Current()) {
        scene->Physics().OverlapPointAll(world, out);
    }
}

PhysicsWorld::PhysicsWorld() {
    areas_.reserve(64);
    previous_.reserve(32);
    current_.reserve(32);
}

TouchArea* PhysicsWorld::OverlapPoint(Vec2 world) const {
    TouchArea* best = nullptr;
    Rank bestRank{};
    for (std::size_t i = 0; i < areas_.size(); ++i) {
        TouchArea* area = areas_[i];
        if (!Takes(area) || !area->ContainsPoint(world)) {
            continue;
        }
        const Rank rank = RankOf(area, i);
        // Without the null test the zeroed bestRank would compete like a real area at z 0, layer
        // 0.
        if (best == nullptr || Above(rank, bestRank)) {
            best = area;
            bestRank = rank;
        }
    }
    return best;
}

void PhysicsWorld::OverlapPointAll(Vec2 world, std::vector<TouchArea*>& out) const {
    std::vector<std::pair<Rank, TouchArea*>> hits;
    for (std::size_t i = 0; i < areas_.size(); ++i) {
        TouchArea* area = areas_[i];
        if (Takes(area) && area->ContainsPoint(world)) {
            hits.emplace_back(RankOf(area, i), area);
        }
    }
    std::sort(hits.begin(), hits.end(),
              [](const auto& a, const auto& b) { return Above(a.first, b.first); });
    for (const auto& hit : hits) {
        out.push_back(hit.second);
    }
}

void PhysicsWorld::RunTriggerPhase() {
    current_.clear();
    shapes_.clear();
    bool anyTrigger = false;
    for (TouchArea* area : areas_) {
        // Taken once per area, at its index in areas_, because the loop below visits n(n-1)/2
        // pairs: 4950 for 100 areas.
        shapes_.push_back(area->Shape());
        anyTrigger = anyTrigger || area->isTrigger;
    }
    if (anyTrigger) {
        for (std::size_t i = 0; i < areas_.size(); ++i) {
            for (std::size_t j = i + 1; j < areas_.size(); ++j) {
                TouchArea* a = areas_[i];
                TouchArea* b = areas_[j];
                if ((!a->isTrigger && !b->isTrigger) || a->Owner() == b->Owner()) {
                    continue;
                }
                if (!WorldShape::Overlap(shapes_[i], shapes_[j])) {
                    continue;
                }
                std::uint64_t ka = a->Id().Key();
                std::uint64_t kb = b->Id().Key();
                // Smaller key first, so a pair keeps its identity whatever the order of areas_:
                // keys 7 and 3 are stored as (3, 7) either way. Otherwise a reordering would look
                // like one contact ending and another beginning.
                if (kb < ka) {
                    std::swap(ka, kb);
                    std::swap(a, b);
                }
                current_.push_back({ka, kb, a, b});
            }
        }
        // set_difference needs both lists sorted by the same operator<; previous_ was sorted here
        // on an earlier run.
        std::sort(current_.begin(), current_.end());
    }

    ended_.clear();
    begun_.clear();
    std::set_difference(previous_.begin(), previous_.end(), current_.begin(), current_.end(),
                        std::back_inserter(ended_));
    std::set_difference(current_.begin(), current_.end(), previous_.begin(), previous_.end(),
                        std::back_inserter(begun_));
    // Done before the hooks, so ContactCount already gives the new contacts while they run.
    std::swap(previous_, current_);

    for (const Contact& c : ended_) {
        TouchArea* a = c.a.Get();
        TouchArea* b = c.b.Get();
        if (a == nullptr || b == nullptr) {
            continue;
        }
        ForEachLiveComponent(a->Owner(), [b](Component& comp) { comp.OnTriggerExit(*b); });
        // The handles are read again after the first side's hooks, so the second side is called
        // only if both areas still resolve.
        if ((a = c.a.Get()) && (b = c.b.Get())) {
            ForEachLiveComponent(b->Owner(), [a](Component& comp) { comp.OnTriggerExit(*a); });
        }
    }
    for (const Contact& c : begun_) {
        TouchArea* a = c.a.Get();
        TouchArea* b = c.b.Get();
        if (a == nullptr || b == nullptr) {
            continue;
        }
        ForEachLiveComponent(a->Owner(), [b](Component& comp) { comp.OnTriggerEnter(*b); });
        if ((a = c.a.Get()) && (b = c.b.Get())) {
            ForEachLiveComponent(b->Owner(), [a](Component& comp) { comp.OnTriggerEnter(*a); });
        }
    }
}

}  // namespace engine
