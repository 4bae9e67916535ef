#include "frontend/TreasureMng.h"

engine::Handle<engine::Object> TreasureMng::OriginBtn;

void TreasureMng::Start() {}
void TreasureMng::OpenCtr(engine::Object*) {}
void TreasureMng::CloseCtr() {}
