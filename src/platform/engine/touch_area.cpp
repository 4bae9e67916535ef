/*
 * Works out touch areas in world space and tests them against points and each other. Shape()
 * carries a box or circle through its owner's transform into a WorldShape, and Contains and
 * Overlap then choose the test for the circle and quadrilateral cases. Borders count as touching
 * throughout, and a circle without a positive radius touches nothing.
 */
#include "platform/engine/touch_area.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/physics.h"
#include "platform/engine/scene.h"

namespace engine {

namespace {

float Cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

// Clamping t keeps the nearest point on the segment. For p (3, 4) and the segment (0, 0) to (2,
// 0), t is 1.5, cut to 1, and the result is 1 + 16 = 17. A segment of no length measures to a.
float DistanceSquaredToSegment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float len2 = Vec2::Dot(ab, ab);
    float t = len2 > 0.0f ? Vec2::Dot(p - a, ab) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const Vec2 d = p - (a + ab * t);
    return Vec2::Dot(d, d);
}

void Project(const WorldShape& s, Vec2 axis, float& lo, float& hi) {
    lo = hi = Vec2::Dot(s.corners[0], axis);
    for (int i = 1; i < 4; ++i) {
        const float v = Vec2::Dot(s.corners[i], axis);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

// Two convex shapes are apart if some edge normal separates their projections. Only a's normals
// are tried here, so the caller must also ask with the shapes swapped. The axis need not be unit
// length, as both shapes are measured on the same one.
bool SeparatedOnEdges(const WorldShape& a, const WorldShape& b) {
    for (int i = 0; i < 4; ++i) {
        const Vec2 edge = a.corners[(i + 1) % 4] - a.corners[i];
        const Vec2 axis{-edge.y, edge.x};
        // An edge of no length gives a zero axis, on which everything projects to 0 and nothing
        // can be separated.
        if (axis.x == 0.0f && axis.y == 0.0f) {
            continue;
        }
        float aLo, aHi, bLo, bHi;
        Project(a, axis, aLo, aHi);
        Project(b, axis, bLo, bHi);
        if (aHi < bLo || bHi < aLo) {
            return true;
        }
    }
    return false;
}

// A point is inside when it lies on the same side of all four edges. Accepting either sign makes
// this work for mirrored boxes, whose corners run clockwise.
bool QuadContains(const WorldShape& s, Vec2 p) {
    bool anyPositive = false;
    bool anyNegative = false;
    for (int i = 0; i < 4; ++i) {
        const float c = Cross(s.corners[(i + 1) % 4] - s.corners[i], p - s.corners[i]);
        anyPositive = anyPositive || c > 0.0f;
        anyNegative = anyNegative || c < 0.0f;
    }
    // Points on an edge count as inside; a degenerate (zero-size) box contains nothing.
    const float area = Cross(s.corners[1] - s.corners[0], s.corners[3] - s.corners[0]);
    return area != 0.0f && !(anyPositive && anyNegative);
}

bool CircleQuad(const WorldShape& circle, const WorldShape& quad) {
    if (QuadContains(quad, circle.center)) {
        return true;
    }
    const float r2 = circle.radius * circle.radius;
    for (int i = 0; i < 4; ++i) {
        if (DistanceSquaredToSegment(circle.center, quad.corners[i], quad.corners[(i + 1) % 4]) <=
            r2) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool WorldShape::Contains(Vec2 point) const {
    if (circle) {
        const Vec2 d = point - center;
        return radius > 0.0f && Vec2::Dot(d, d) <= radius * radius;
    }
    return QuadContains(*this, point);
}

bool WorldShape::Overlap(const WorldShape& a, const WorldShape& b) {
    if (a.circle && b.circle) {
        const Vec2 d = a.center - b.center;
        const float r = a.radius + b.radius;
        return a.radius > 0.0f && b.radius > 0.0f && Vec2::Dot(d, d) <= r * r;
    }
    if (a.circle) {
        return a.radius > 0.0f && CircleQuad(a, b);
    }
    if (b.circle) {
        return b.radius > 0.0f && CircleQuad(b, a);
    }
    return !SeparatedOnEdges(a, b) && !SeparatedOnEdges(b, a);
}

WorldShape BoxArea::Shape() const {
    const Affine2 m = Owner()->LocalToWorld();
    const Vec2 h = size * 0.5f;
    WorldShape s;
    // Corners must go round the box in order, because the tests pair each with the next as an
    // edge.
    s.corners = {m.Apply(offset + Vec2{-h.x, -h.y}), m.Apply(offset + Vec2{h.x, -h.y}),
                 m.Apply(offset + Vec2{h.x, h.y}), m.Apply(offset + Vec2{-h.x, h.y})};
    s.center = m.Apply(offset);
    return s;
}

WorldShape CircleArea::Shape() const {
    const Affine2 m = Owner()->LocalToWorld();
    const Vec2 scale = Owner()->LossyScale();
    WorldShape s;
    s.circle = true;
    s.center = m.Apply(offset);
    // A scale of (-2, 1) turns radius 0.5 into 1; the absolute values keep a mirrored circle's
    // radius positive.
    s.radius = radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
    return s;
}

void TouchArea::JoinScene(Scene& scene) {
    scene.Physics().areas_.push_back(this);
}

void TouchArea::LeaveScene(Scene& scene) {
    auto& areas = scene.Physics().areas_;
    areas.erase(std::remove(areas.begin(), areas.end(), this), areas.end());
}

}  // namespace engine
