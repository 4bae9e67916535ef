#include "frontend/LoadMng.h"

engine::Handle<LoadMng> LoadMng::mng;
engine::HookList<const std::string&> LoadMng::switchEnded;

void LoadMng::Awake() {}
void LoadMng::ChangeScene(const std::string&) {}
void LoadMng::toOtherScene(engine::Object*, const std::string&) {}
bool LoadMng::Covering() const {
    return false;
}
