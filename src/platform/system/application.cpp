/*
 * Keeps one quit flag that stays raised until ResetQuit(); raising it stops nothing by itself.
 */
#include "platform/system/application.h"

namespace engine {
namespace {
bool g_quitRequested = false;
}

void Application::Quit() {
    g_quitRequested = true;
}
bool Application::QuitRequested() {
    return g_quitRequested;
}
void Application::ResetQuit() {
    g_quitRequested = false;
}

}  // namespace engine
