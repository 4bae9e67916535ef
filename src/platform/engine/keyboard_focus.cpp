/*
 * Decides which touch areas of the current scene can take the focus, sorts them into reading order
 * and keeps a ring of eight bars around the chosen one. Move, FocusOn, Press and Refresh test the
 * live scene again instead of reusing an older list, as areas can vanish or be covered between
 * calls. A press travels as a queued pointer event, and its point is kept until Release sends the
 * matching one. lastCentre_ remembers where the focus last stood, so Refresh can pick a neighbour
 * once the button itself is gone.
 */
#include "platform/engine/keyboard_focus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "platform/engine/camera.h"
#include "platform/engine/physics.h"
#include "platform/engine/scene.h"
#include "platform/engine/touch.h"

namespace engine {
namespace {

// An upright rectangle in world units with y pointing up, so top is the larger y.
struct Box {
    float left = 0, right = 0, bottom = 0, top = 0;
    float Width() const { return right - left; }
    float Height() const { return top - bottom; }
};

Box BoundsOf(const WorldShape& shape) {
    if (shape.circle) {
        return {shape.center.x - shape.radius, shape.center.x + shape.radius,
                shape.center.y - shape.radius, shape.center.y + shape.radius};
    }
    // Starts inside out, so the first corner replaces all four limits. For a turned shape the
    // result is the upright box around it, larger than the shape.
    Box box{std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
            std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()};
    for (const Vec2& c : shape.corners) {
        box.left = std::min(box.left, c.x);
        box.right = std::max(box.right, c.x);
        box.bottom = std::min(box.bottom, c.y);
        box.top = std::max(box.top, c.y);
    }
    return box;
}

Vec2 CentreOf(const WorldShape& shape) {
    if (shape.circle) {
        return shape.center;
    }
    Vec2 sum;
    for (const Vec2& c : shape.corners) sum = sum + c;
    // The mean of the corners is the middle even when the shape is turned; the factor relies on
    // there being four of them.
    return sum * 0.25f;
}

// The visible world, through the main camera.
Box ScreenBox() {
    const Camera* camera = Camera::Main();
    if (camera == nullptr) {
        // Without a main camera a 6.4 by 9.6 world still gives the size test in Candidate
        // something to measure against.
        return {-3.2f, 3.2f, -4.8f, 4.8f};
    }
    const Vec2 at = camera->Owner()->Position().XY();
    return {at.x - camera->HalfWidth(), at.x + camera->HalfWidth(), at.y - camera->HalfHeight(),
            at.y + camera->HalfHeight()};
}

// A candidate before the backdrop rule: live, not a trigger, not screen-sized,
// and what the pointer would hit at its centre.
bool Candidate(const TouchArea* area, const Box& screen) {
    // The null test comes first because IsButton passes its argument on unchecked.
    if (area == nullptr || !area->IsActiveAndEnabled() || area->isTrigger) {
        return false;
    }
    const WorldShape shape = area->Shape();
    const Box box = BoundsOf(shape);
    // Nine tenths of the screen both ways: a full-screen tap area, or a
    // backdrop that leaves a margin, is no button.
    if (box.Width() >= 0.9f * screen.Width() && box.Height() >= 0.9f * screen.Height()) {
        // Both sides must reach the limit. On the 6.4 by 9.6 fallback screen that is 5.76 by 8.64,
        // so a bar 6.4 wide and 1 high still counts as a button.
        return false;
    }
    return Physics::OverlapPoint(CentreOf(shape)) == area;
}

// Whether `area` holds the centre of another candidate: then it is that
// button's backdrop (a panel frame that takes the pointer), not a button.
bool Backdrop(const TouchArea* area, const std::vector<TouchArea*>& all, const Box& screen) {
    // `area` is used without a null check, so callers run Candidate on it first.
    const WorldShape shape = area->Shape();
    for (const TouchArea* other : all) {
        if (other != area && other->IsActiveAndEnabled() &&
            shape.Contains(CentreOf(other->Shape())) && Candidate(other, screen)) {
            return true;
        }
    }
    return false;
}

// Points at the scene's own list, not a copy; null when there is no current scene.
const std::vector<TouchArea*>* AllAreas() {
    Scene* scene = Scene::Current();
    return scene ? &scene->Physics().Areas() : nullptr;
}

void Collect(std::vector<TouchArea*>& out) {
    out.clear();
    const std::vector<TouchArea*>* all = AllAreas();
    if (all == nullptr) {
        return;
    }
    const Box screen = ScreenBox();
    for (TouchArea* area : *all) {
        // Backdrop looks through the full list, not `out`, so the result does not depend on the
        // order in which areas are visited.
        if (Candidate(area, screen) && !Backdrop(area, *all, screen)) {
            out.push_back(area);
        }
    }
}

// Reading order: rows from the top (buttons whose centres lie within half the
// smaller one's height share a row), each row from the left.
void SortReadingOrder(std::vector<TouchArea*>& buttons) {
    struct Item {
        TouchArea* area;
        Vec2 centre;
        float halfHeight;
    };
    std::vector<Item> items;
    items.reserve(buttons.size());
    for (TouchArea* area : buttons) {
        const WorldShape shape = area->Shape();
        items.push_back({area, CentreOf(shape), BoundsOf(shape).Height() * 0.5f});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.centre.y > b.centre.y; });
    // Rows are chained: a button is compared with the one just above it, not with the first of its
    // row. Three buttons of height 1 at y 2.0, 1.6 and 1.2 have gaps of 0.4, within the tolerance
    // of 0.5, so they share row 0 although the outer two are 0.8 apart.
    std::vector<int> row(items.size(), 0);
    for (std::size_t i = 1; i < items.size(); ++i) {
        const Item& first = items[i - 1];
        const float tolerance = std::min(first.halfHeight, items[i].halfHeight);
        row[i] = row[i - 1] + (first.centre.y - items[i].centre.y > tolerance ? 1 : 0);
    }
    std::vector<std::size_t> index(items.size());
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
    // Row numbers are fixed before this sort because a tolerance test inside the comparison would
    // not be transitive, which std::stable_sort requires. Indices are sorted, not items, as `row`
    // is matched to `items` by position.
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
        if (row[a] != row[b]) {
            return row[a] < row[b];
        }
        return items[a].centre.x < items[b].centre.x;
    });
    for (std::size_t i = 0; i < index.size(); ++i) buttons[i] = items[index[i]].area;
}

}  // namespace

// The same point Candidate tests for being topmost, so a press sent here meets the area that
// passed the test.
Vec2 KeyboardFocus::Centre(const TouchArea& area) {
    return CentreOf(area.Shape());
}

bool KeyboardFocus::IsButton(const TouchArea* area) {
    const std::vector<TouchArea*>* all = AllAreas();
    const Box screen = ScreenBox();
    return all != nullptr && Candidate(area, screen) && !Backdrop(area, *all, screen);
}

void KeyboardFocus::Buttons(std::vector<TouchArea*>& out) {
    Collect(out);
    SortReadingOrder(out);
}

// A refused area leaves the present focus and ring as they were.
bool KeyboardFocus::FocusOn(TouchArea* area) {
    if (!IsButton(area)) {
        return false;
    }
    focused_ = area;
    shown_ = true;
    lastCentre_ = Centre(*area);
    PlaceRing();
    return true;
}

bool KeyboardFocus::Move(FocusMove move) {
    Buttons(scratch_);
    if (scratch_.empty()) {
        Hide();
        return false;
    }
    TouchArea* current = focused_.Get();
    auto at = std::find(scratch_.begin(), scratch_.end(), current);
    if (current == nullptr || at == scratch_.end()) {
        // Reached when the focus is hidden, since Hide clears the handle, and also when the
        // focused area no longer counts as a button.
        focused_ = move == FocusMove::Previous ? scratch_.back() : scratch_.front();
    } else if (move == FocusMove::Next || move == FocusMove::Previous) {
        const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(scratch_.size());
        std::ptrdiff_t i = at - scratch_.begin();
        // Stepping back adds n - 1 instead of subtracting 1, which keeps the remainder from going
        // negative: with 4 buttons, Previous from 0 gives (0 + 3) % 4 = 3.
        i = (i + (move == FocusMove::Next ? 1 : n - 1)) % n;
        focused_ = scratch_[static_cast<std::size_t>(i)];
    } else {
        // The nearest button in the arrow's direction, within 60 degrees of it;
        // a step across counts twice as far as one along.
        const Vec2 from = Centre(*current);
        const Vec2 dir = move == FocusMove::Left    ? Vec2{-1, 0}
                         : move == FocusMove::Right ? Vec2{1, 0}
                         : move == FocusMove::Up    ? Vec2{0, 1}
                                                    : Vec2{0, -1};
        TouchArea* best = nullptr;
        float bestScore = std::numeric_limits<float>::max();
        for (TouchArea* area : scratch_) {
            if (area == current) {
                continue;
            }
            const Vec2 d = Centre(*area) - from;
            const float along = Vec2::Dot(d, dir);
            // As `dir` has length 1, the cross product is the sideways distance from the arrow's
            // line.
            const float across = std::fabs(d.x * dir.y - d.y * dir.x);
            // 1.74 is just over the tangent of 60 degrees; the first test drops buttons level with
            // the current one or behind it.
            if (along <= 0.01f || across > along * 1.74f) {
                continue;
            }
            // For Right, a button at offset (3, 0) scores 9 and one at (2, 1.5) scores 4 + 9 = 13,
            // so the straight one wins although it is farther away. On a tie the earlier in
            // reading order stays.
            const float score = along * along + 4.0f * across * across;
            if (score < bestScore) {
                bestScore = score;
                best = area;
            }
        }
        // With no match focused_ keeps `current`, so the handle is still set for the lines below
        // and the move reports true.
        if (best != nullptr) {
            focused_ = best;
        }
    }
    shown_ = true;
    lastCentre_ = Centre(*focused_.Get());
    PlaceRing();
    return true;
}

// pressing_ is left alone, so a key held while the focus hides still gets its release. The ring is
// switched off and kept for reuse; asking ring_ instead of Ring() avoids building one just to hide
// it.
void KeyboardFocus::Hide() {
    shown_ = false;
    focused_.Reset();
    if (Object* ring = ring_.Get()) {
        ring->SetActive(false);
    }
}

bool KeyboardFocus::Press(PointerInput& pointer) {
    TouchArea* area = focused_.Get();
    if (area == nullptr || !IsButton(area)) {
        return false;
    }
    pressing_ = true;
    // The point is stored because the button may move or lose the focus before the key comes up,
    // and the release must go where the press went.
    pressPoint_ = Centre(*area);
    pointer.Queue(PointerInput::Action::Press, pressPoint_, true);
    return true;
}

bool KeyboardFocus::Release(PointerInput& pointer) {
    if (!pressing_) {
        return false;
    }
    pressing_ = false;
    pointer.Queue(PointerInput::Action::Release, pressPoint_, true);
    return true;
}

void KeyboardFocus::Refresh() {
    if (!shown_) {
        return;
    }
    TouchArea* area = focused_.Get();
    if (area == nullptr || !IsButton(area)) {
        // Gone or covered: the nearest button left takes the focus.
        focused_.Reset();
        Buttons(scratch_);
        float best = std::numeric_limits<float>::max();
        for (TouchArea* candidate : scratch_) {
            // Measured from the last known centre, as the old button may no longer exist. Squared
            // distances are enough for a comparison.
            const Vec2 d = Centre(*candidate) - lastCentre_;
            const float distance = Vec2::Dot(d, d);
            if (distance < best) {
                best = distance;
                focused_ = candidate;
            }
        }
        if (focused_.Get() == nullptr) {
            Hide();
            return;
        }
    }
    // Runs even when the focus did not change, so the ring follows a button that moves or changes
    // size.
    lastCentre_ = Centre(*focused_.Get());
    PlaceRing();
}

// Builds the ring on first use and again whenever the handle has gone empty. PlaceRing finds the
// bars by child index, so the creation order, layer by layer and then in kSides order, must match
// its arrays.
Object* KeyboardFocus::Ring() {
    if (Object* ring = ring_.Get()) {
        return ring;
    }
    if (Scene::Current() == nullptr) {
        return nullptr;
    }
    // Four dark bars with four bright ones inside them, so the ring shows on
    // the pale sky and on dark panels alike.
    Object* ring = Object::Create("KeyboardFocusRing");
    static constexpr std::array<const char*, 4> kSides = {"Top", "Bottom", "Left", "Right"};
    for (int layer = 0; layer < 2; ++layer) {
        for (const char* side : kSides) {
            Object* bar = Object::Create(std::string(layer == 0 ? "Edge" : "Glow") + side, ring);
            auto* sprite = bar->AddComponent<Sprite>();
            sprite->image = barImage;
            sprite->sortingLayer = kRingLayer;
            sprite->order = kRingOrder + layer;
            sprite->color = layer == 0 ? Color{0.169f, 0.176f, 0.259f, 1.0f}
                                       : Color{1.0f, 0.718f, 0.012f, 1.0f};
        }
    }
    ring_ = ring;
    return ring;
}

void KeyboardFocus::PlaceRing() {
    TouchArea* area = focused_.Get();
    Object* ring = Ring();
    if (ring == nullptr) {
        return;
    }
    if (area == nullptr) {
        ring->SetActive(false);
        return;
    }
    ring->SetActive(true);
    // World coordinates are later set as the bars' local ones. That works because the ring is a
    // root object which this code does not move, turn or scale.
    const Box box = BoundsOf(area->Shape());
    // The bars' picture, in world units.
    const float pixels = barImage.rect.Empty() ? 16.0f : barImage.rect.width;
    // The size of a bar at scale 1, by which the wanted size is divided. A 16 pixel picture at 100
    // pixels per unit is 0.16 wide, so a thickness of 0.12 needs a scale of 0.75.
    const float unit = pixels / barImage.pixelsPerUnit;
    // A dark band with a bright line along its middle, a little outside the
    // button's edges.
    constexpr float kOutset = 0.1f;
    constexpr float kEdge = 0.12f;
    constexpr float kGlow = 0.05f;
    for (int layer = 0; layer < 2; ++layer) {
        const float thick = layer == 0 ? kEdge : kGlow;
        const float outset = kOutset;
        const float left = box.left - outset;
        const float right = box.right + outset;
        const float bottom = box.bottom - outset;
        const float top = box.top + outset;
        const float midX = (left + right) * 0.5f;
        const float midY = (top + bottom) * 0.5f;
        // The extra thickness makes the bars meet at the corners: a button 2 wide gets a dark bar
        // of 2.2 + 0.12 = 2.32.
        const float width = right - left + thick;
        const float height = top - bottom + thick;
        const std::array<Vec3, 4> at = {Vec3{midX, top, 0}, Vec3{midX, bottom, 0},
                                        Vec3{left, midY, 0}, Vec3{right, midY, 0}};
        const std::array<Vec2, 4> size = {Vec2{width, thick}, Vec2{width, thick},
                                          Vec2{thick, height}, Vec2{thick, height}};
        for (std::size_t i = 0; i < 4; ++i) {
            Object* bar = ring->Child(static_cast<std::size_t>(layer) * 4 + i);
            if (bar == nullptr) {
                continue;
            }
            bar->SetLocalPosition(at[i]);
            bar->SetLocalScale({size[i].x / unit, size[i].y / unit});
        }
    }
}

}  // namespace engine
