#include "frontend/ModalMenu.h"

void ModalMenu::OnEnable() {}
void ModalMenu::OnPointerDown() {}
void ModalMenu::OnPointerUp() {}
void ModalMenu::OnPointerExit() {}
void ModalMenu::OnPointerEnter() {}
void ModalMenu::CharaBtnSet() {}
void ModalMenu::ColorBtnSet() {}
