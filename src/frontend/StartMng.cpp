#include "frontend/StartMng.h"

engine::Handle<StartMng> StartMng::mng;
int StartMng::SelectNo = 0;
int StartMng::ModalNo = 0;

void StartMng::Awake() {}
void StartMng::OnEnable() {}
void StartMng::MainMenuDisp(bool) {}
void StartMng::MainDisp() {}
void StartMng::SelectMenuDisp() {}
void StartMng::SelectBackBtnDisp() {}
void StartMng::SelectDisp() {}
void StartMng::SelectPrevCtr() {}
void StartMng::SelectNextCtr() {}
void StartMng::SelectUnlock() {}
void StartMng::ModalOpenCtr() {}
void StartMng::ModalCloseCtr() {}
void StartMng::FreeStoneCtr() {}
void StartMng::RewardCtr(bool) {}
void StartMng::RewardBtnControl(bool) {}
StartMng::Screen StartMng::Showing() const {
    return Screen::MainMenu;
}
