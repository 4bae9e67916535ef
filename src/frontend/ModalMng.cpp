#include "frontend/ModalMng.h"

engine::Handle<ModalMng> ModalMng::mng;
int ModalMng::slctNo = 0;
engine::Handle<engine::Object> ModalMng::bodyBtn;
engine::Handle<engine::Object> ModalMng::eyeBtn;
engine::Handle<engine::Object> ModalMng::partsBtn;

void ModalMng::Awake() {}
void ModalMng::ModalInit() {}
void ModalMng::CharaModalSet(int) {}
void ModalMng::HelpModalSet(bool) {}
void ModalMng::SettingModalSet(bool) {}
void ModalMng::OnComplete() {}
