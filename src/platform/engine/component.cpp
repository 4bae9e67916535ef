#include "platform/engine/component.h"

#include "platform/engine/routine_scheduler.h"
#include "platform/engine/scene.h"
#include "platform/system/log.h"

namespace engine {

Component::Component(const Component& other) : Entity(other), enabled_(other.enabled_) {}

Component::~Component() = default;

const std::string& Component::Name() const {
    static const std::string none;
    return owner_ ? owner_->Name() : none;
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    if (owner_ == nullptr || destroyed_) {
        return;
    }
    if (enabled) {
        owner_->scene_->ActivateComponent(this);
    } else {
        owner_->scene_->DeactivateComponent(this);
    }
}

RoutineId Component::StartRoutine(Routine routine) {
    if (!routine.Valid()) {
        return 0;
    }
    if (!live_ || owner_ == nullptr) {
        LogWarning("Routine not started: " + std::string(Name()) + " is inactive");
        return 0;
    }
    return owner_->scene_->Routines().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) {
    if (owner_ != nullptr) {
        owner_->scene_->Routines().Stop(this, id);
    }
}

void Component::StopAllRoutines() {
    if (owner_ != nullptr) {
        owner_->scene_->Routines().StopAll(this);
    }
}

void Component::RegisterOperation(std::string name, std::function<void()> operation) {
    for (auto& entry : operations_) {
        if (entry.first == name) {
            entry.second = std::move(operation);
            return;
        }
    }
    operations_.emplace_back(std::move(name), std::move(operation));
}

bool Component::HasOperation(std::string_view name) const {
    for (const auto& entry : operations_) {
        if (entry.first == name) {
            return static_cast<bool>(entry.second);
        }
    }
    return false;
}

bool Component::InvokeOperation(std::string_view name) {
    for (std::size_t i = 0; i < operations_.size(); ++i) {
        if (operations_[i].first == name && operations_[i].second) {
            // A copy, so that the operation may re-register or add operations
            // while it runs.
            std::function<void()> operation = operations_[i].second;
            operation();
            return true;
        }
    }
    return false;
}

}  // namespace engine
