#include "frontend/StartMenu.h"

engine::HookList<> StartMenu::pointPanelOpen;
engine::HookList<engine::Object*> StartMenu::transferOpen;

void StartMenu::OnPointerDown() {}
void StartMenu::OnPointerUp() {}
void StartMenu::OnPointerExit() {}
void StartMenu::OnPointerEnter() {}
void StartMenu::Update() {}
void StartMenu::SelectBtnFirst() {}
void StartMenu::SelectBtnCtr() {}
void StartMenu::ShareCtr() {}
